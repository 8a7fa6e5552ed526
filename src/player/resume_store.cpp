/*
 * Keeps playback positions as members of one JSON object on disk. A read checks the kind of file,
 * its size and its nesting depth before parsing, then turns each member into a ResumeValue that
 * also carries its JSON text. Storing or removing a position is a read-modify-write of the whole
 * file: load it, change one member of ResumeData, serialize all of them and replace the old file.
 * A read that fails ends the operation before the write, so a file that could not be understood is
 * not overwritten.
 */
#include "player/resume_store.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "playlist/channel.h"
#include "playlist/json_rules.h"

namespace velto {

namespace {

// A million items left part-way take about 60 MB; anything larger is not a file this program wrote.
constexpr qint64 max_file_bytes = qint64(64) << 20;

using AsciiWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>>;

QByteArray compact_ascii(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    AsciiWriter writer(buffer);
    value.Accept(writer);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

// Whole milliseconds of a JSON number; fractions are dropped.
std::optional<qint64> whole_ms(const rapidjson::Value& v) {
    if (v.IsInt64()) return v.GetInt64();
    // An unsigned value beyond the signed range is capped: 18446744073709551615 becomes
    // 9223372036854775807 instead of wrapping to a negative position.
    if (v.IsUint64()) return static_cast<qint64>(std::min<quint64>(v.GetUint64(), INT64_MAX));
    if (v.IsDouble()) {
        const double d = v.GetDouble();
        // The bound lies just under 2^63 (about 9.22e18), so the cast below stays defined. Within
        // it the cast cuts toward zero: 12.9 gives 12 and -0.5 gives 0.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
        return static_cast<qint64>(d);
    }
    // Strings, booleans and null end here, so a quoted "5000" is not taken for a position.
    return std::nullopt;
}

void write_string(QByteArray& out, const char* utf8, rapidjson::SizeType length) {
    rapidjson::StringBuffer buffer;
    AsciiWriter writer(buffer);
    // The writer adds the quotes and escapes. Passing the length keeps a name that contains a zero
    // character whole.
    writer.String(utf8, length);
    out.append(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

void write_string(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    write_string(out, utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
}

// One style for the whole file: members and items separated by ", ", names by ": ".
void write_value(QByteArray& out, const rapidjson::Value& v) {
    // Containers are walked here and only scalars go to the JSON writer, because that writer puts
    // no spaces after its separators. {"a":[1,2]} comes out as {"a": [1, 2]}.
    if (v.IsObject()) {
        out.append('{');
        bool first = true;
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            if (!first) out.append(", ");
            first = false;
            write_string(out, it->name.GetString(), it->name.GetStringLength());
            out.append(": ");
            write_value(out, it->value);
        }
        out.append('}');
    } else if (v.IsArray()) {
        out.append('[');
        bool first = true;
        for (const auto& item : v.GetArray()) {
            if (!first) out.append(", ");
            first = false;
            write_value(out, item);
        }
        out.append(']');
    } else {
        out.append(compact_ascii(v));
    }
}

// The JSON text is kept first, whatever the form, so even an unreadable value can be written back.
// 5000 gives pos 5000 without a duration; {"duration": 90000} gives pos 0 and stays readable;
// {"pos": "x"} is unreadable. A duration that is not a number is merely left absent.
ResumeValue value_of(const rapidjson::Value& v) {
    ResumeValue out;
    write_value(out.raw, v);
    if (v.IsNumber()) {
        const auto ms = whole_ms(v);
        out.readable = ms.has_value();
        out.pos = ms.value_or(0);
    } else if (v.IsObject()) {
        const auto pos = v.FindMember("pos");
        if (pos == v.MemberEnd()) {
            out.pos = 0;
        } else if (const auto ms = whole_ms(pos->value)) {
            out.pos = *ms;
        } else {
            out.readable = false;
        }
        const auto dur = v.FindMember("duration");
        if (dur != v.MemberEnd()) out.duration = whole_ms(dur->value);
    } else {
        out.readable = false;
    }
    return out;
}

}  // namespace

// A known key keeps its place in the order and has its value replaced whole, `raw` included.
void ResumeData::set(const QString& key, const ResumeValue& value) {
    QString masked = mask_credentials(key);
    const auto found = _index.constFind(masked);
    if (found != _index.constEnd()) {
        _members[*found].value = value;
        return;
    }
    // The index entry comes first for two reasons: the size before the append is the position the
    // new member will get (3 when there are three members), and the key is moved from on the next
    // line.
    _index.insert(masked, _members.size());
    _members.append({std::move(masked), value});
}

bool ResumeData::remove(const QString& key) {
    const auto found = _index.constFind(mask_credentials(key));
    if (found == _index.constEnd()) return false;
    // Copied out before the erase, which invalidates the iterator.
    const qsizetype at = *found;
    _index.erase(found);
    _members.removeAt(at);
    // The members behind the gap have moved up by one and their entries must follow. Removing
    // position 1 of four sets the former 2 and 3 to 1 and 2, so the cost grows with the number of
    // members behind.
    for (qsizetype i = at; i < _members.size(); ++i) _index[_members[i].key] = i;
    return true;
}

std::optional<ResumeValue> ResumeData::get(const QString& key) const {
    const auto found = _index.constFind(mask_credentials(key));
    if (found == _index.constEnd()) return std::nullopt;
    return _members[*found].value;
}

std::optional<QByteArray> read_resume_bytes(const QString& path, QString* error) {
    const QFileInfo info(path);
    // A missing file is no error: the empty bytes become empty data, which lets the first store
    // create the file.
    if (!info.exists()) return QByteArray();
    const auto fail = [&](const QString& text) -> std::optional<QByteArray> {
        if (error) *error = text;
        return std::nullopt;
    };
    // Opening a pipe would block the window until something writes to it; a device could be read forever.
    if (!info.isFile()) return fail(QStringLiteral("cannot read %1: not a regular file").arg(path));
    if (info.size() == 0) return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // One byte past the limit is enough to tell a file that is too large, without loading the rest
    // of it.
    QByteArray bytes = file.read(max_file_bytes + 1);
    // A failed read also returns an empty array. Without this check it would pass for an empty
    // file, and the next store would replace all saved positions with one.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (bytes.size() > max_file_bytes)
        return fail(QStringLiteral("%1 is larger than %2 MB").arg(path, QString::number(max_file_bytes >> 20)));
    return bytes;
}

// `data` stays unset on each failure path; callers test it, not the error text.
ResumeReadResult read_resume_file(const QString& path) {
    ResumeReadResult result;
    const std::optional<QByteArray> read = read_resume_bytes(path, &result.error);
    if (!read) return result;
    const QByteArray& bytes = *read;
    // A file of nothing but whitespace counts as empty, whereas the parser would report an error
    // for it.
    if (bytes.trimmed().isEmpty()) {
        result.data = ResumeData{};
        return result;
    }
    // Reading and writing a value back recurse once per level; the depth is bounded before either runs, and
    // the parser itself keeps its own stack.
    if (!json::depth_within_limit(bytes)) {
        result.error = QStringLiteral("malformed JSON: %1").arg(json::too_deep_text());
        return result;
    }
    rapidjson::Document doc;
    // With encoding validation, invalid UTF-8 is a parse error. Otherwise decoding the keys would
    // substitute the bad bytes, and different keys could become the same one.
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
        bytes.constData(), static_cast<size_t>(bytes.size()));
    if (doc.HasParseError()) {
        result.error = QStringLiteral("malformed JSON at offset %1: %2")
                           .arg(doc.GetErrorOffset())
                           .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())));
        return result;
    }
    if (!doc.IsObject()) {
        result.error = QStringLiteral("resume data is not a JSON object");
        return result;
    }
    ResumeData data;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        const QString key = QString::fromUtf8(it->name.GetString(), static_cast<qsizetype>(it->name.GetStringLength()));
        // A clear key and its masked twin collapse into one member; the later value wins.
        data.set(key, value_of(it->value));
    }
    result.data = std::move(data);
    return result;
}

// The result is 0 both for a failure and for a key without a saved position; only the error text
// tells them apart, and it is left untouched when the key is absent.
qint64 resume_position_from_file(const QString& path, const QString& key, QString* error) {
    const ResumeReadResult read = read_resume_file(path);
    if (!read.data) {
        if (error) *error = read.error;
        return 0;
    }
    const auto value = read.data->get(key);
    if (!value) return 0;
    if (!value->readable) {
        if (error) *error = QStringLiteral("the value of %1 is not a position").arg(mask_credentials(key));
        return 0;
    }
    return value->pos;
}

QByteArray serialize_resume_data(const ResumeData& data) {
    QByteArray out("{");
    bool first = true;
    for (const ResumeData::Member& m : data.members()) {
        if (!first) out.append(", ");
        first = false;
        write_string(out, m.key);
        out.append(": ");
        // `raw` takes precedence over pos and duration. Code that changes the position of a value
        // read from the file must therefore clear `raw`, or the old JSON is written again. Without
        // `raw`, a value becomes {"pos": 65000, "duration": 3600000}, or the bare 65000 when it
        // has no duration.
        if (!m.value.raw.isEmpty()) {
            out.append(m.value.raw);
        } else if (m.value.duration) {
            out.append("{\"pos\": ")
                .append(QByteArray::number(m.value.pos))
                .append(", \"duration\": ")
                .append(QByteArray::number(*m.value.duration))
                .append('}');
        } else {
            out.append(QByteArray::number(m.value.pos));
        }
    }
    out.append('}');
    return out;
}

bool write_resume_file(const QString& path, const ResumeData& data, QString* error) {
    QSaveFile file(path);
    // Unbuffered, the bytes reach the temporary file during write(), so the size compared below is
    // what really arrived.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = serialize_resume_data(data);
    // Qt accepts a short write (a full disk part-way through) without an error, and QSaveFile would then
    // commit a torn file; the size written is checked before the old file is replaced.
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || file.size() != bytes.size()) {
        if (error) {
            *error = QStringLiteral("cannot write %1: only %2 of %3 bytes written (%4)")
                         .arg(path, QString::number(std::max<qint64>(written, 0)), QString::number(bytes.size()),
                              file.errorString());
        }
        // Drops the temporary file; the one at `path` has not been touched yet.
        file.cancelWriting();
        return false;
    }
    // Only the commit puts the new file in place of the old one.
    if (!file.commit()) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool store_resume_position(const QString& path, const QString& key, qint64 pos, qint64 duration, QString* error) {
    ResumeReadResult read = read_resume_file(path);
    if (!read.data) {
        if (error) *error = read.error;
        return false;
    }
    // A fresh value has an empty `raw`, which makes the serializer write the new numbers.
    ResumeValue value;
    value.pos = pos;
    value.duration = duration;
    // A duration of 0 is one the player did not learn this time (the item was left while it was still
    // opening); the one stored for the item before is kept, or its progress would be drawn as finished.
    if (duration <= 0) {
        const std::optional<ResumeValue> stored = read.data->get(key);
        // With 5400000 stored and a call of pos 120000 and duration 0, the file gets 120000 and
        // 5400000. When nothing positive is stored, the duration passed in is written as it is.
        if (stored && stored->duration && *stored->duration > 0) value.duration = stored->duration;
    }
    read.data->set(key, value);
    return write_resume_file(path, *read.data, error);
}

bool remove_resume_position(const QString& path, const QString& key, bool* removed, QString* error) {
    if (removed) *removed = false;
    ResumeReadResult read = read_resume_file(path);
    if (!read.data) {
        if (error) *error = read.error;
        return false;
    }
    // An absent key is a success that leaves the file unwritten.
    if (!read.data->remove(key)) return true;
    if (!write_resume_file(path, *read.data, error)) return false;
    // Set only once the write has succeeded, so a failure never reports a removal.
    if (removed) *removed = true;
    return true;
}

}  // namespace velto
