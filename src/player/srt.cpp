/*
 * Turns a subtitle file into cues. The bytes are read up to a size limit, stripped of invalid
 * UTF-8 and given uniform line ends, then split into blocks at blank lines. Only when that yields
 * no cue does a regular expression search the whole text. A time that cannot be converted ends the
 * parsing, and the cues found before it are returned.
 */
#include "player/srt.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "shell/log.h"

namespace velto {

namespace {

// Needs at least one character between the brackets: "<i>Hi</i>" becomes "Hi", while "<>" stays.
const QRegularExpression& tag_pattern() {
    static const QRegularExpression re(QStringLiteral("<[^<]+?>"));
    return re;
}

// The match is the shortest one, so "{a}x{b}" keeps its x.
const QRegularExpression& brace_pattern() {
    static const QRegularExpression re(QStringLiteral("\\{.*?\\}"));
    return re;
}

// Finds a number line, a timing line and text that runs to a blank line, the next line of digits
// alone, or the end. The dot has to match line breaks for text of several lines.
const QRegularExpression& fallback_pattern() {
    static const QRegularExpression re(
        QStringLiteral("(\\d+)\\n(\\d{2}:\\d{2}:\\d{2}[.,]\\d{3}) --> (\\d{2}:\\d{2}:\\d{2}[.,]\\d{3})\\n(.*?)"
                       "(?=\\n\\n|\\n\\d+\\n|$)"),
        QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there does not start one.
int valid_sequence_length(const QByteArray& b, qsizetype i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative.
    const auto at = [&b](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    int len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        // F4 8F is the highest allowed start, as Unicode ends at U+10FFFF.
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the data is refused before its missing bytes are read.
    if (i + len > b.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (int k = 2; k < len; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return len;
}

QString strip_tags(QString text) { return text.remove(tag_pattern()); }

}  // namespace

QString decode_utf8_dropping_invalid(const QByteArray& bytes) {
    QByteArray clean;
    clean.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int len = valid_sequence_length(bytes, i);
        if (len == 0) {
            // Only the one byte is skipped, and the next is tried as a start of its own: in E2 41
            // the E2 goes and the "A" survives.
            ++i;
            continue;
        }
        clean.append(bytes.constData() + i, len);
        i += len;
    }
    return QString::fromUtf8(clean);
}

bool srt_time_to_ms(const QString& time, qint64* ms, QString* error) {
    const QStringList parts = QString(time).replace(QLatin1Char(','), QLatin1Char('.')).split(QLatin1Char(':'));
    if (parts.size() != 3) {
        *ms = 0;
        return true;
    }
    double fields[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        fields[k] = parts[k].trimmed().toDouble(&ok);
        if (!ok) {
            if (error) *error = QStringLiteral("could not convert string to float: '%1'").arg(parts[k]);
            return false;
        }
    }
    // "00:01:02,500" gives 0 + 60000 + 2500 = 62500. The fraction needs no handling of its own,
    // since the comma has become a dot.
    const double total = fields[0] * 3600000.0 + fields[1] * 60000.0 + fields[2] * 1000.0;
    if (!std::isfinite(total) || std::fabs(total) > 9.0e18) {
        if (error) *error = QStringLiteral("time out of range: '%1'").arg(time);
        return false;
    }
    *ms = static_cast<qint64>(total);
    return true;
}

QList<SubtitleCue> parse_srt_text(const QString& raw, const QString& file_path) {
    QString text = raw;
    // The pairs must go first. Replacing single carriage returns before them would make two
    // newlines of each CRLF and split the text at every line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QList<SubtitleCue> cues;
    QString error;
    const QStringList blocks = text.split(QStringLiteral("\n\n"));
    for (const QString& block : blocks) {
        QStringList lines;
        for (const QString& line : block.split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) lines << trimmed;
        }
        // A block needs its number, its timing and at least one line of text; what the first line
        // holds is not checked.
        if (lines.size() < 3) continue;
        const QString& timing = lines[1];
        if (!timing.contains(QStringLiteral(" --> "))) continue;
        const QStringList ends = timing.split(QStringLiteral(" --> "));
        if (ends.size() != 2) continue;
        SubtitleCue cue;
        if (!srt_time_to_ms(ends[0], &cue.start, &error) || !srt_time_to_ms(ends[1], &cue.end, &error)) {
            log_line(QStringLiteral("SRT Error: %1").arg(error));
            return cues;
        }
        // Tags are removed after the lines are joined, so one that spans a line break is caught
        // too.
        cue.text = strip_tags(lines.mid(2).join(QLatin1Char(' '))).remove(brace_pattern()).trimmed();
        // Cues of zero or negative length are left out.
        if (cue.start < cue.end) cues << cue;
    }

    // A title line directly above the first number, for example, moves the timing off the second
    // line and the block is skipped; the pattern still finds the cue inside it.
    if (cues.isEmpty()) {
        log_line(QStringLiteral("DEBUG: split('\\n\\n') failed, trying regex fallback..."));
        auto it = fallback_pattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            SubtitleCue cue;
            if (!srt_time_to_ms(m.captured(2), &cue.start, &error) ||
                !srt_time_to_ms(m.captured(3), &cue.end, &error)) {
                log_line(QStringLiteral("SRT Error: %1").arg(error));
                return cues;
            }
            cue.text = strip_tags(m.captured(4).trimmed());
            cues << cue;
        }
    }

    log_line(QStringLiteral("SRT Parsed: %1 entries from %2").arg(cues.size()).arg(file_path));
    return cues;
}

QList<SubtitleCue> parse_srt(const QString& file_path) {
    // Only a regular file, and only so much of it: a pipe would block the window until something writes to
    // it, and a device or a video picked by mistake would be read whole into memory, several times over.
    // Subtitle files are well under a megabyte.
    constexpr qint64 max_bytes = qint64(16) << 20;
    const QFileInfo info(file_path);
    // A missing file goes on to open(), whose error text gives the reason in the log.
    if (info.exists() && !info.isFile()) {
        log_line(QStringLiteral("SRT Error: cannot read %1: not a regular file").arg(file_path));
        return {};
    }
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        log_line(QStringLiteral("SRT Error: cannot open %1: %2").arg(file_path, file.errorString()));
        return {};
    }
    // The extra byte shows that the file exceeds the limit without reading it whole.
    const QByteArray bytes = file.read(max_bytes + 1);
    if (file.error() != QFileDevice::NoError) {
        log_line(QStringLiteral("SRT Error: cannot read %1: %2").arg(file_path, file.errorString()));
        return {};
    }
    if (bytes.size() > max_bytes) {
        log_line(QStringLiteral("SRT Error: %1 is larger than %2 MB, too large for a subtitle file")
                     .arg(file_path, QString::number(max_bytes >> 20)));
        return {};
    }
    return parse_srt_text(decode_utf8_dropping_invalid(bytes), file_path);
}

}  // namespace velto
