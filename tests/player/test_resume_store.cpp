/*
 * Pins down how playback positions are stored in one JSON file: the time texts shown for them, the
 * exact bytes written, the older value forms still read, the masking of credentials in keys, and
 * the refusal to touch a file that cannot be read properly. Most tests write a file by hand or
 * through store_resume_position, read it back through resume_position_from_file and compare the
 * raw bytes. They share one temporary directory and path, and init removes the file between them,
 * so a test that puts something else at that path has to clear it away itself.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <thread>

#include "finish_within.h"
#include "player/resume_store.h"
#include "player/time_format.h"
#include "playlist/channel.h"
#include "playlist/json_rules.h"

using namespace velto;

namespace {

// Empty both for a file that cannot be opened and for an empty one, so the tests compare with
// expected bytes.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A stream address with a user name and password in its path; "s3cret" is the part that must never
// reach the file.
const QString clear_url = QStringLiteral("http://host:8080/movie/alice/s3cret/42.mp4");

}  // namespace

class TestResumeStore : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. QFile::remove does not delete a directory, so the
    // row that makes one has to remove it.
    void init() {
        QVERIFY(dir.isValid());
        path = dir.filePath(QStringLiteral("resume_positions.json"));
        QFile::remove(path);
    }

    // The two columns differ only in the hour: the player drops its leading zero, the dialog keeps
    // two digits. Below one hour both give minutes and seconds.
    void time_texts_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("player");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("zero") << qint64(0) << "00:00"
                              << "00:00";
        QTest::newRow("fraction dropped") << qint64(999) << "00:00"
                                          << "00:00";
        QTest::newRow("65 s") << qint64(65'000) << "01:05"
                              << "01:05";
        QTest::newRow("59:59") << qint64(3'599'000) << "59:59"
                               << "59:59";
        QTest::newRow("one hour") << qint64(3'600'000) << "1:00:00"
                                  << "01:00:00";
        // 3,725 s is 1 h (3,600), 2 min (120) and 5 s.
        QTest::newRow("1:02:05") << qint64(3'725'000) << "1:02:05"
                                 << "01:02:05";
        QTest::newRow("ten hours") << qint64(36'000'000) << "10:00:00"
                                   << "10:00:00";
        // 86,461,000 ms is one day and 61 s; the day is dropped, which leaves 01:01.
        QTest::newRow("wraps after a day") << qint64(86'400'000 + 61'000) << "01:01"
                                           << "01:01";
    }
    void time_texts() {
        QFETCH(qint64, ms);
        QFETCH(QString, player);
        QFETCH(QString, dialog);
        QCOMPARE(format_player_time(ms), player);
        QCOMPARE(format_resume_time(ms), dialog);
    }

    void missing_and_empty_files_mean_no_positions() {
        QCOMPARE(resume_position_from_file(path, QStringLiteral("42")), qint64(0));
        // An empty file counts as one without positions, not as damaged: no error is set and the
        // next save may replace it.
        write_all(path, "");
        QString error;
        QCOMPARE(resume_position_from_file(path, QStringLiteral("42"), &error), qint64(0));
        QVERIFY(error.isEmpty());
        QVERIFY(store_resume_position(path, QStringLiteral("42"), 12'000, 60'000));
        // Compared byte for byte, including the spaces after colons and commas, so a change of
        // format is noticed.
        QCOMPARE(read_all(path), QByteArray("{\"42\": {\"pos\": 12000, \"duration\": 60000}}"));
    }

    void both_value_forms_are_read() {
        // A bare number is the old form, an object with "pos" the new one. An object without "pos"
        // reads as 0, like an absent key.
        write_all(path,
                  "{\"old\": 45000, \"new\": {\"pos\": 31000, \"duration\": 90000}, \"nopos\": {\"duration\": 5},"
                  " \"float\": 40000.7}");
        QCOMPARE(resume_position_from_file(path, QStringLiteral("old")), qint64(45'000));
        QCOMPARE(resume_position_from_file(path, QStringLiteral("new")), qint64(31'000));
        QCOMPARE(resume_position_from_file(path, QStringLiteral("nopos")), qint64(0));
        // The fraction is cut off, not rounded: 40000.7 gives 40000.
        QCOMPARE(resume_position_from_file(path, QStringLiteral("float")), qint64(40'000));
        QCOMPARE(resume_position_from_file(path, QStringLiteral("absent")), qint64(0));
    }

    void values_of_other_types_read_as_errors_and_survive_saves() {
        write_all(path, "{\"text\": \"abc\", \"list\": [1, 2], \"n\": 20000}");
        QString error;
        // 0 alone could also mean an absent key; the error text is what tells the two apart.
        QCOMPARE(resume_position_from_file(path, QStringLiteral("text"), &error), qint64(0));
        QVERIFY(!error.isEmpty());
        error.clear();
        QCOMPARE(resume_position_from_file(path, QStringLiteral("list"), &error), qint64(0));
        QVERIFY(!error.isEmpty());
        QVERIFY(store_resume_position(path, QStringLiteral("n"), 15'000, 0));
        // Saving one key rewrites the whole file, so values the reader cannot use still have to be
        // carried over unchanged.
        QCOMPARE(read_all(path),
                 QByteArray("{\"text\": \"abc\", \"list\": [1, 2], \"n\": {\"pos\": 15000, \"duration\": 0}}"));
    }

    void member_order_is_the_order_of_first_writing() {
        QVERIFY(store_resume_position(path, QStringLiteral("zeta"), 10'000, 1));
        QVERIFY(store_resume_position(path, QStringLiteral("alpha"), 20'000, 2));
        // Updates the first member in place; removing and adding it again would put it after
        // "alpha".
        QVERIFY(store_resume_position(path, QStringLiteral("zeta"), 30'000, 3));
        QCOMPARE(read_all(path), QByteArray("{\"zeta\": {\"pos\": 30000, \"duration\": 3}, "
                                            "\"alpha\": {\"pos\": 20000, \"duration\": 2}}"));
    }

    void old_form_becomes_object_form_on_its_next_save_only() {
        write_all(path, "{\"a\": 11000, \"b\": 12000}");
        QVERIFY(store_resume_position(path, QStringLiteral("b"), 13'000, 99));
        // Only the saved key changes form; "a" remains a bare number.
        QCOMPARE(read_all(path), QByteArray("{\"a\": 11000, \"b\": {\"pos\": 13000, \"duration\": 99}}"));
    }

    // A player that left an item before learning its duration (still opening) saves 0: the duration stored
    // before is kept, where there is one.
    void a_save_without_a_duration_keeps_the_stored_one() {
        write_all(path, "{\"a\": {\"pos\": 40000, \"duration\": 45000}, \"b\": 12000}");
        // Three cases of saving duration 0: "a" has a stored 45000 that is kept, "b" is in the old
        // form with no duration to keep, and "c" is new. The last two get 0.
        QVERIFY(store_resume_position(path, QStringLiteral("a"), 30'000, 0));
        QVERIFY(store_resume_position(path, QStringLiteral("b"), 31'000, 0));
        QVERIFY(store_resume_position(path, QStringLiteral("c"), 32'000, 0));
        QCOMPARE(read_all(path), QByteArray("{\"a\": {\"pos\": 30000, \"duration\": 45000}, "
                                            "\"b\": {\"pos\": 31000, \"duration\": 0}, "
                                            "\"c\": {\"pos\": 32000, \"duration\": 0}}"));
        // A known duration replaces the stored one.
        QVERIFY(store_resume_position(path, QStringLiteral("a"), 33'000, 46'000));
        QVERIFY(read_all(path).startsWith("{\"a\": {\"pos\": 33000, \"duration\": 46000}, "));
    }

    void keys_are_masked_on_write_and_on_read() {
        // The key is masked inside the store, so callers pass the clear address both here and when
        // reading.
        QVERIFY(store_resume_position(path, clear_url, 33'000, 100'000));
        const QByteArray bytes = read_all(path);
        QVERIFY2(!bytes.contains("s3cret"), bytes.constData());
        QVERIFY(bytes.contains("***"));
        QCOMPARE(resume_position_from_file(path, clear_url), qint64(33'000));
    }

    void clear_keys_of_an_earlier_version_are_found_and_masked_at_the_next_save() {
        // The clear address stands in the file as an unmasked key, next to an unrelated one.
        write_all(path, QByteArray("{\"") + clear_url.toUtf8() + "\": 50000, \"7\": 20000}");
        QCOMPARE(resume_position_from_file(path, clear_url), qint64(50'000));
        // Saving "7" is enough to mask the other key too, because the whole file is written anew.
        QVERIFY(store_resume_position(path, QStringLiteral("7"), 21'000, 0));
        const QByteArray bytes = read_all(path);
        QVERIFY2(!bytes.contains("s3cret"), bytes.constData());
        // The position has to survive the change of key.
        QCOMPARE(resume_position_from_file(path, clear_url), qint64(50'000));
    }

    // Reading is linear in the members: the file of someone who left 200,000 items part-way (a fifth of what
    // its size cap allows) reads at once, where looking each member up among those before it took minutes.
    // A clear key and its masked twin are still one member, where the first of them stood, with the later
    // value.
    void a_file_of_many_members_reads_in_linear_time() {
        constexpr int count = 200'000;
        const QByteArray masked = mask_credentials(clear_url).toUtf8();
        const auto film = [](int i) { return QStringLiteral("/media/films/Film %1.mkv").arg(1'000'000 + i); };
        // The clear key comes first and its masked twin last, with 200,000 films between them, so
        // the merge has to reach back over the whole file.
        QByteArray bytes = "{\"" + clear_url.toUtf8() + "\": 50000";
        for (int i = 0; i < count; ++i) {
            bytes += ", \"" + film(i).toUtf8() + "\": {\"pos\": " + QByteArray::number(10'000 + i) +
                     ", \"duration\": 7200000}";
        }
        bytes += ", \"" + masked + "\": 60000}";
        write_all(path, bytes);

        // The path is captured by value, so the reading does not depend on this object if it
        // outlasts the wait. An empty result means that the time ran out; the inner optional tells
        // whether the file was readable.
        const auto read = velto::testing::finish_within(20000, [file = path] { return read_resume_file(file); });
        QVERIFY2(read.has_value(), "still reading after 20 s");
        QVERIFY2(read->data.has_value(), qPrintable(read->error));
        ResumeData data = *read->data;
        // 200,000 films and one member for the two forms of the address: 200,001.
        QCOMPARE(data.members().size(), count + 1);
        QCOMPARE(data.members().first().key, QString::fromUtf8(masked));
        // 50000 came first, 60000 replaced it.
        QCOMPARE(data.get(clear_url)->pos, qint64(60'000));
        QCOMPARE(data.members().last().key, film(count - 1));

        // A member removed, the later ones are still found, and setting one replaces it.
        QVERIFY(data.remove(film(1)));
        QVERIFY(!data.get(film(1)));
        // 10,000 + 200,000 - 1 = 209,999, the value written for the last film.
        QCOMPARE(data.get(film(count - 1))->pos, qint64(10'000 + count - 1));
        ResumeValue value;
        value.pos = 12'345;
        data.set(film(count - 1), value);
        // 200,001 less the removed one. A set that added a member instead of replacing it would
        // give 200,001 again.
        QCOMPARE(data.members().size(), count);
        QCOMPARE(data.members().last().value.pos, qint64(12'345));
        // Index 0 is the masked address, so film(0) is at 1, and film(2) has moved up to 2 in
        // place of film(1).
        QCOMPARE(data.members().at(1).key, film(0));
        QCOMPARE(data.members().at(2).key, film(2));
    }

    void output_is_one_line_of_ascii() {
        const QString key = QStringLiteral("/films/Amélie – 天国 😀.mkv");
        QVERIFY(store_resume_position(path, key, 10'000, 20'000));
        QVERIFY(store_resume_position(path, QStringLiteral("quote\"and\\back\nslash"), 10'000, 20'000));
        const QByteArray bytes = read_all(path);
        // char may be signed, in which case a byte such as 0xC3 would be negative and pass the <
        // 0x80 test; hence the cast.
        for (char c : bytes) QVERIFY2(static_cast<unsigned char>(c) < 0x80 && c != '\n', bytes.constData());
        // JSON allows hex digits in either case, so both spellings are accepted.
        QVERIFY2(bytes.contains("\\u00E9") || bytes.contains("\\u00e9"), bytes.constData());
        QVERIFY2(bytes.contains("\\uD83D\\uDE00") || bytes.contains("\\ud83d\\ude00"), bytes.constData());
        // Reading by the original keys proves that the escapes decode to the same text.
        QCOMPARE(resume_position_from_file(path, key), qint64(10'000));
        QCOMPARE(resume_position_from_file(path, QStringLiteral("quote\"and\\back\nslash")), qint64(10'000));
    }

    void malformed_files_are_reported_and_never_overwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"a\": {\"pos\": 1");
        QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
        QTest::newRow("garbage") << QByteArray("resume me");
        // The bytes FF and FE cannot occur anywhere in UTF-8.
        QTest::newRow("invalid utf-8") << QByteArray("{\"\xff\xfe\": 1}");
        // The object is the first level.
        QTest::newRow("one level past the limit")
            << QByteArray("{\"a\": " + QByteArray(json::max_depth, '[') + QByteArray(json::max_depth, ']') + "}");
        // The brackets are never closed. A parser that recursed once per level without a limit
        // would run out of stack here.
        QTest::newRow("a million levels") << QByteArray("{\"1\": " + QByteArray(1'000'000, '['));
        // Valid JSON of 12 bytes, then 64 MiB of spaces: the size alone makes it fail, by 12
        // bytes.
        QTest::newRow("valid but larger than 64 MB") << QByteArray("{\"a\": 20000}" + QByteArray(64 << 20, ' '));
    }
    void malformed_files_are_reported_and_never_overwritten() {
        QFETCH(QByteArray, content);
        write_all(path, content);
        QString error;
        QCOMPARE(resume_position_from_file(path, QStringLiteral("a"), &error), qint64(0));
        QVERIFY(!error.isEmpty());
        error.clear();
        // A save has to read the file first. If it took a failed reading for an empty file, the
        // write would destroy what might still be rescued by hand.
        QVERIFY(!store_resume_position(path, QStringLiteral("a"), 20'000, 30'000, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(read_all(path), content);
    }

    void values_nested_to_the_limit_are_kept() {
        // One level fewer than the limit, because the enclosing object counts as the first:
        // together they reach max_depth exactly.
        const QByteArray deep = QByteArray(json::max_depth - 1, '[') + QByteArray(json::max_depth - 1, ']');
        write_all(path, "{\"deep\": " + deep + "}");
        QString error;
        QCOMPARE(resume_position_from_file(path, QStringLiteral("deep"), &error), qint64(0));
        // This message shows that the file was parsed and only the value was refused; a nesting
        // error would block the save below.
        QVERIFY(error.contains(QStringLiteral("not a position")));
        QVERIFY(store_resume_position(path, QStringLiteral("n"), 15'000, 0));
        QCOMPARE(read_all(path), "{\"deep\": " + deep + ", \"n\": {\"pos\": 15000, \"duration\": 0}}");
    }

    // A pipe or a directory where the file should be: no positions and no saves, and nothing waits for a
    // writer that never comes.
    void only_regular_files_are_read_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("directory") << false;
    }
    void only_regular_files_are_read() {
        QFETCH(bool, pipe);
        if (pipe) {
            // Opening a pipe for reading normally blocks until a writer opens it, which is the
            // hang this row looks for.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        // Set last by the thread, after its results. The results themselves are plain variables
        // and are read only after join().
        std::atomic<bool> done = false;
        qint64 pos = -1;
        bool stored = true;
        QString read_error;
        QString store_error;
        // Run in a thread of its own so that a blocked open does not freeze the test, which has to
        // stay free to release it.
        std::thread reader([&] {
            pos = resume_position_from_file(path, QStringLiteral("a"), &read_error);
            stored = store_resume_position(path, QStringLiteral("a"), 20'000, 30'000, &store_error);
            done = true;
        });
        // A reader stuck in opening the pipe is let go by a writer that comes and leaves at once.
        bool blocked = false;
        QElapsedTimer waited;
        waited.start();
        while (!done) {
            QTest::qWait(20);
            if (pipe && waited.elapsed() > 2000) {
                blocked = true;
                // With O_NONBLOCK the open fails at once when no reader is waiting. When one is,
                // opening lets it continue and closing gives it the end of the file. The loop
                // repeats this because the save may block after the read.
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        }
        reader.join();
        const QFileInfo after(path);
        // Taken before the cleanup below, which removes the pipe or directory.
        const bool left_alone = after.exists() && !after.isFile();
        // The cleanup comes before the checks because a failed check returns at once and would
        // leave the directory in the way of later tests.
        if (pipe) {
            QFile::remove(path);
        } else {
            QDir().rmdir(path);
        }
        QVERIFY2(!blocked, "reading the pipe waited for a writer");
        QCOMPARE(pos, qint64(0));
        QVERIFY(!read_error.isEmpty());
        QVERIFY(!stored);
        QVERIFY(!store_error.isEmpty());
        QVERIFY(left_alone);
    }

    void a_failed_write_leaves_the_old_file_intact() {
        QVERIFY(store_resume_position(path, QStringLiteral("first"), 10'000, 20'000));
        const QByteArray before = read_all(path);

        // A file size limit makes the write fail part-way, as a full disk would (and works for root too).
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error; the signal's default
        // action would end the whole test program.
        rlimit old_limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit small = old_limit;
        // Room for the old content and 16 bytes more. The new key alone is longer than that, so
        // the write starts but cannot finish.
        small.rlim_cur = static_cast<rlim_t>(before.size() + 16);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool stored = store_resume_position(path, QStringLiteral("second-key-that-makes-the-file-longer"), 10'000,
                                                  20'000, &error);
        // Restored before the checks: the limit holds for the whole process, and a failed check
        // would otherwise leave it on for the tests that follow. Only the soft limit was lowered,
        // so it may be raised again.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old_limit), 0);

        QVERIFY(!stored);
        QVERIFY(!error.isEmpty());
        QCOMPARE(read_all(path), before);
        // The store's file has to be the one name listed, with no half-written file beside it.
        // This also relies on the earlier tests having cleaned up in the shared directory.
        const QStringList leftovers = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(leftovers, QStringList{QStringLiteral("resume_positions.json")});
    }

private:
    // Created once for the test object and deleted with it, so the tests share the directory but
    // not the file.
    QTemporaryDir dir;
    QString path;
};

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestResumeStore)
#include "test_resume_store.moc"
