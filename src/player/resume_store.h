#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace velto {

// One saved position. `duration` is absent for the older bare-number form. A member read from the file
// keeps its original JSON in `raw`, so members that are not rewritten are written back unchanged, whatever
// their form; `readable` is false for a value that is neither a number nor an object with a numeric "pos".
struct ResumeValue {
    qint64 pos = 0;
    std::optional<qint64> duration;
    bool readable = true;
    QByteArray raw;  // compact ASCII JSON as read; empty for a value set in this run
};

// The resume file's object, members in the order of first writing; keys are stored masked.
class ResumeData {
public:
    struct Member {
        QString key;
        ResumeValue value;
    };

    // Replaces the value of a key (masked here) or appends it.
    void set(const QString& key, const ResumeValue& value);
    // The member of a key (masked here), or nothing.
    [[nodiscard]] std::optional<ResumeValue> get(const QString& key) const;
    // Removes the member of a key (masked here); false when there was none.
    bool remove(const QString& key);
    [[nodiscard]] const QList<Member>& members() const { return _members; }
    [[nodiscard]] bool isEmpty() const { return _members.isEmpty(); }

private:
    QList<Member> _members;
    // Where each masked key is in _members: a file of a million members is read member by member.
    QHash<QString, qsizetype> _index;
};

// Outcome of reading the resume file: the data, or the failure text.
struct ResumeReadResult {
    std::optional<ResumeData> data;
    QString error;
};

// Saves below this position are not written.
inline constexpr qint64 min_saved_position_ms = 10'000;

// Whether a saved position is far enough in to ask the user about resuming (strictly above 30 s).
[[nodiscard]] constexpr bool resume_worth_asking(qint64 saved_position_ms) { return saved_position_ms > 30'000; }

// The file's bytes: empty for a missing or empty file; nothing, with the error text, for what is not a
// regular file, cannot be read or is larger than any resume file this program writes.
[[nodiscard]] std::optional<QByteArray> read_resume_bytes(const QString& path, QString* error = nullptr);

// Reads the file; a missing or empty file is empty data, a malformed one an error.
[[nodiscard]] ResumeReadResult read_resume_file(const QString& path);

// The saved position of a key in a file (0 when none); error set when the file or the value is unreadable.
[[nodiscard]] qint64 resume_position_from_file(const QString& path, const QString& key, QString* error = nullptr);

// The whole object as one line of ASCII JSON.
[[nodiscard]] QByteArray serialize_resume_data(const ResumeData& data);

// Writes the whole object atomically: the old file stays intact when the write fails.
[[nodiscard]] bool write_resume_file(const QString& path, const ResumeData& data, QString* error = nullptr);

// Reads the file, sets one key to {pos, duration} and writes it back; a duration of 0 (not known) keeps the
// key's stored one. False with the error text when the file is malformed or cannot be written, in which
// case the file is left as it was.
[[nodiscard]] bool store_resume_position(const QString& path, const QString& key, qint64 pos, qint64 duration,
                                         QString* error = nullptr);

// Removes one key's member (an item watched to its end is not offered for resuming); `removed` tells
// whether there was one. False with the error text when the file is malformed or cannot be written.
[[nodiscard]] bool remove_resume_position(const QString& path, const QString& key, bool* removed = nullptr,
                                          QString* error = nullptr);

}  // namespace velto
