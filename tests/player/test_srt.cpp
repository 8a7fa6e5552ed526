/*
 * Tests the SRT reader at three levels: one time string through srt_time_to_ms, text in memory
 * through parse_srt_text, and files on disk through parse_srt. Tests with many cases come in
 * pairs: a function ending in _data fills a table, and its namesake runs once per row and fetches
 * the columns. Results are judged by the returned cues and by the lines the reader logs. The log
 * capture is shared by the whole class and emptied by init before each run, so a row can't pass on
 * a line left by the one before.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "finish_within.h"
#include "log_capture.h"
#include "player/srt.h"

using namespace velto;

namespace {

SubtitleCue cue(qint64 start, qint64 end, const QString& text) { return {start, end, text}; }

}  // namespace

// Test table columns are stored by meta type, so the list has to be declared before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(QList<velto::SubtitleCue>)

class TestSrt : public QObject {
    Q_OBJECT
private slots:
    void init() { log.clear(); }

    void times_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("comma") << "00:00:01,500" << qint64(1500);
        QTest::newRow("dot") << "00:00:01.500" << qint64(1500);
        // 1 h is 3600000, 2 min 120000, 3 s 3000, and with the 4 ms that makes 3723004.
        QTest::newRow("all fields") << "01:02:03,004" << qint64(3723004);
        // A wrong number of colon-separated fields is no failure: the call succeeds and gives 0.
        // In the next row the hint brings a third colon and so a fourth field.
        QTest::newRow("two fields") << "02:03,004" << qint64(0);
        QTest::newRow("four fields") << "00:00:02,000 X1:100" << qint64(0);
        QTest::newRow("spaces around") << " 00:00:04,250 " << qint64(4250);
    }
    void times() {
        QFETCH(QString, time);
        QFETCH(qint64, ms);
        // Starts at -1 so that the rows expecting 0 show that a value was really written.
        qint64 got = -1;
        QString error;
        QVERIFY(srt_time_to_ms(time, &got, &error));
        QCOMPARE(got, ms);
    }

    void a_time_field_that_is_no_number_fails() {
        qint64 got = -1;
        QString error;
        // Here the count of fields is right but the last is no number, which does fail. The
        // message quotes that field with its comma already turned into a dot.
        QVERIFY(!srt_time_to_ms(QStringLiteral("00:00:02,000 align"), &got, &error));
        QVERIFY(error.contains(QStringLiteral("02.000 align")));
    }

    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<SubtitleCue>>("cues");
        const QString two =
            QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,500\nWorld\n");
        const QList<SubtitleCue> two_cues{cue(1000, 2000, "Hello"), cue(3000, 4500, "World")};
        QTest::newRow("lf") << two << two_cues;
        QTest::newRow("crlf") << QString(two).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) << two_cues;
        QTest::newRow("lone cr") << QString(two).replace(QStringLiteral("\n"), QStringLiteral("\r")) << two_cues;
        QTest::newRow("two lines joined, tags and braces removed")
            << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n<i>Hello</i>\n{\\an8}World\n")
            << QList<SubtitleCue>{cue(1000, 2000, "Hello World")};
        // The first cue has a time line but no text, the second starts and ends at 3000. Both are
        // dropped without disturbing the cue after them.
        QTest::newRow("no text and equal times skipped")
            << QStringLiteral(
                   "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:03,000\nSame\n\n"
                   "3\n00:00:05,000 --> 00:00:06,000\nKept\n")
            << QList<SubtitleCue>{cue(5000, 6000, "Kept")};
        // The end time with its hint has four fields and so reads as 0, as in times_data. That
        // lies before the start at 1000, and a cue running backwards is dropped here.
        QTest::newRow("position hint with a colon drops the cue")
            << QStringLiteral(
                   "1\n00:00:01,000 --> 00:00:02,000 X1:100\nGone\n\n2\n00:00:03,000 --> 00:00:04,000\nStay\n")
            << QList<SubtitleCue>{cue(3000, 4000, "Stay")};
        // Two spaces are not an empty line, so both cues form one block and the second one's
        // number and time line become text of the first.
        QTest::newRow("blank-looking lines do not split")
            << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nOne\n  \n2\n00:00:03,000 --> 00:00:04,000\nTwo\n")
            << QList<SubtitleCue>{cue(1000, 2000, "One 2 00:00:03,000 --> 00:00:04,000 Two")};
        // A group runs from an opening brace to the next closing one, so "{a{b}" goes as a whole.
        // "{open" and "}" meet once the lines are joined, and "{never" has no end and stays.
        QTest::newRow("brace groups: nested opening, over the joined lines, unclosed")
            << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n{a{b}Hi {\\an8}there {open\n}end {never\n")
            << QList<SubtitleCue>{cue(1000, 2000, "Hi there end {never")};
        // Tags are removed in one pass: one inside another leaves the outer one's text, which is shown as text.
        QTest::newRow("a tag inside a tag")
            << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n<i<b>mg src=\"x.png\">\n")
            << QList<SubtitleCue>{cue(1000, 2000, "<img src=\"x.png\">")};
        // The text is not empty before its tags are removed, so this cue is kept, unlike one with
        // no text line.
        QTest::newRow("tag-only text stays as an empty cue")
            << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n<b></b>\n") << QList<SubtitleCue>{cue(1000, 2000, "")};
    }
    void parsing() {
        QFETCH(QString, text);
        QFETCH(QList<SubtitleCue>, cues);
        QCOMPARE(parse_srt_text(text, QStringLiteral("x.srt")), cues);
        QVERIFY(logged(QStringLiteral("SRT Parsed: %1 entries from x.srt").arg(cues.size())));
    }

    // "00:00:04,000 align" has three fields, so it is an error and not a 0. It ends the whole
    // parse: the third cue is valid but not reached, and the closing summary line is not logged.
    void a_non_numeric_time_stops_the_parse_and_keeps_earlier_cues() {
        const QString text = QStringLiteral(
            "1\n00:00:01,000 --> 00:00:02,000\nFirst\n\n2\n00:00:03,000 --> 00:00:04,000 align\nBad\n\n"
            "3\n00:00:05,000 --> 00:00:06,000\nNever\n");
        QCOMPARE(parse_srt_text(text, QStringLiteral("x.srt")), QList<SubtitleCue>{cue(1000, 2000, "First")});
        QVERIFY(logged(QStringLiteral("SRT Error: ")));
        QVERIFY(!logged(QStringLiteral("SRT Parsed:")));
    }

    // The pattern is tried when the blocks yield no cue at all. In the parsing table a cue without
    // text stays dropped because another cue of the same file was found.
    void the_fallback_reads_cues_the_blocks_miss() {
        // The blocks give nothing (a cue without text, a cue running backwards); the pattern then reads
        // both, keeping the backwards one and the line break of its text.
        const QString text = QStringLiteral(
            "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:05,000 --> 00:00:03,000\nBackwards <i>kept</i>\nline two\n");
        const QList<SubtitleCue> got = parse_srt_text(text, QStringLiteral("f.srt"));
        QVERIFY(logged(QStringLiteral("DEBUG: split('\\n\\n') failed, trying regex fallback...")));
        // The extra parentheses keep the macro from splitting the list at the comma between its
        // two cues.
        QCOMPARE(got, (QList<SubtitleCue>{cue(1000, 2000, ""), cue(5000, 3000, "Backwards kept\nline two")}));
    }

    // Files of the largest size read end in time in proportion to their size, whichever way they are read:
    // the patterns would take the square of the length if tried from every digit of a run or every opening
    // brace (the regular expression engine's look-ahead for a needed character spares that today).
    void hostile_files_end_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cues");
        QTest::newRow("one long run of digits") << QString(3'000'000, QLatin1Char('7')) + QLatin1Char('\n') << 0;
        QTest::newRow("a cue of opening braces")
            << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + QString(3'000'000, QLatin1Char('{')) << 1;
        // This text does hold a closing brace, but before the opening ones, so finding one
        // somewhere in the text is not enough to tell that no group can match.
        QTest::newRow("closing brace first")
            << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n}") + QString(3'000'000, QLatin1Char('{')) << 1;
        // The cue has no text, so the blocks give nothing and the fallback pattern has to get past
        // the million digits to find it.
        QTest::newRow("digits then a cue")
            << QString(1'000'000, QLatin1Char('1')) + QStringLiteral("\n\n2\n00:00:01,000 --> 00:00:02,000\n\n") << 1;
    }
    void hostile_files_end() {
        QFETCH(QString, text);
        QFETCH(int, cues);
        // The lambda holds its own copy of the text, so the work does not lean on this function's
        // variables. An empty result means the time ran out, and the check below returns before it
        // is dereferenced.
        const auto read = velto::testing::finish_within(
            30000, [text] { return parse_srt_text(text, QStringLiteral("h.srt")).size(); });
        QVERIFY2(read.has_value(), "reading did not end within 30 s");
        QCOMPARE(*read, qsizetype(cues));
    }

    void files_invalid_bytes_and_missing_files() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.srt"));
        {
            // The inner scope closes the file, which writes out its buffer before parse_srt opens
            // it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // C3 A9 is é in UTF-8, while FF and FE can't occur in it. The two bad bytes must
            // vanish without a replacement character and without costing the cue.
            f.write("1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xc3\xa9 \xff\xfeok\r\n");
        }
        QCOMPARE(parse_srt(path), QList<SubtitleCue>{cue(1000, 2000, QStringLiteral("Café ok"))});
        QVERIFY(parse_srt(dir.filePath(QStringLiteral("missing.srt"))).isEmpty());
        QVERIFY(logged(QStringLiteral("SRT Error: ")));
    }

    // None of these is read: a pipe used to block until a writer came, a device or a huge file was read whole.
    void files_that_are_no_subtitles_are_refused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a pipe") << "fifo"
                                << "SRT Error: cannot read %1: not a regular file";
        QTest::newRow("a link to an endless device") << "zero"
                                                     << "SRT Error: cannot read %1: not a regular file";
        QTest::newRow("a directory") << "dir"
                                     << "SRT Error: cannot read %1: not a regular file";
        QTest::newRow("a file of 3 GB") << "huge"
                                        << "SRT Error: %1 is larger than 16 MB, too large for a subtitle file";
    }
    void files_that_are_no_subtitles_are_refused() {
        QFETCH(QString, kind);
        // This local hides the member function of the same name, so the check at the end asks the
        // capture directly, and for the whole line instead of a prefix.
        QFETCH(QString, logged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.srt"));
        if (kind == QLatin1String("fifo")) {
            // Opening a pipe for reading blocks until someone opens it for writing, and no one
            // does here, so a reader that opened it first would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Cues first, so a reader that took the whole file would find them.
            f.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
            // The cast comes before the shift because 3 GB does not fit in a 32-bit int.
            QVERIFY(f.resize(qint64(3) << 30));  // sparse: no disk space used
        }
        QVERIFY(parse_srt(path).isEmpty());
        QVERIFY2(log.contains(logged.arg(path)), qPrintable(log.joined()));
    }

private:
    bool logged(const QString& prefix) const { return log.has_prefix(prefix); }
    velto::testing::LogCapture log;
};

QTEST_GUILESS_MAIN(TestSrt)
#include "test_srt.moc"
