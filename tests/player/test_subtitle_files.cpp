/*
 * Pins down how external subtitles are named, compared and found: path spelling, equality of
 * choices, and the files offered beside a video. The first two work on plain strings, so their
 * paths need not exist; the last needs real files in a temporary folder. A slot ending in _data
 * fills the rows that Qt Test feeds, one by one, to the slot of the same name without the suffix.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "player/subtitle_choice.h"
#include "player/subtitle_files.h"

using namespace velto;

class TestSubtitleFiles : public QObject {
    Q_OBJECT
private slots:
    void paths_are_normalised_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "/videos/movie.srt"
                               << "/videos/movie.srt";
        QTest::newRow("dot segments") << "/videos/./subs/../movie.srt"
                                      << "/videos/movie.srt";
        QTest::newRow("repeated separators") << "/videos//subs///movie.srt"
                                             << "/videos/subs/movie.srt";
        QTest::newRow("backslashes") << "C:\\videos\\movie.srt"
                                     << "C:/videos/movie.srt";
        // Each ".." takes away the folder before it, first b and then a, and a relative path stays
        // relative: no "./" and no working folder is put in front.
        QTest::newRow("relative with parent") << "a/b/../../c.srt"
                                              << "c.srt";
    }
    void paths_are_normalised() {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QCOMPARE(normalise_subtitle_path(given), stored);
    }

    void choices_compare_by_kind_and_value() {
        // An external choice is the same choice as another naming the same file, whatever else it carries.
        SubtitleChoice a = SubtitleChoice::external(QStringLiteral("/v/a.srt"));
        SubtitleChoice b = SubtitleChoice::external(QStringLiteral("/v/a.srt"));
        b.track = 3;
        QVERIFY(a == b);
        QVERIFY(a != SubtitleChoice::external(QStringLiteral("/v/b.srt")));
        // An external choice never equals a track number, not even the automatic -2 it carries.
        QVERIFY(a != SubtitleChoice::index(-2));
        // The same pair with its sides swapped: the comparison must give one answer from either
        // side.
        QVERIFY(SubtitleChoice::index(-2) != a);
        QVERIFY(SubtitleChoice::index(0) == SubtitleChoice::index(0));
        QVERIFY(SubtitleChoice::index(0) != SubtitleChoice::index(-1));
        QCOMPARE(a.describe(), QStringLiteral("('external', '/v/a.srt')"));
        QCOMPARE(SubtitleChoice::index(-1).describe(), QStringLiteral("-1"));
    }

    void files_beside_a_video() {
        QTemporaryDir dir;
        // The extension matches in any case (movie.en.SRT), the video's base name must match in
        // its own case (not Movie.srt), and it need only begin the file's name (movie2.srt).
        for (const char* name : {"movie.mkv", "movie.srt", "movie.en.SRT", "movie2.srt", "movie.txt", "other.srt",
                                 "sub.srt", "Movie.srt"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QDir(dir.path()).mkdir(QStringLiteral("movie.d.srt"));  // a folder is no file
        const QStringList found = subtitle_files_beside(dir.filePath(QStringLiteral("movie.mkv")));
        // Order counts too: after "movie" a dot sorts before 2, and "en" before "srt".
        QCOMPARE(found,
                 (QStringList{dir.filePath(QStringLiteral("movie.en.SRT")), dir.filePath(QStringLiteral("movie.srt")),
                              dir.filePath(QStringLiteral("movie2.srt"))}));
        // Not a local file: nothing.
        QVERIFY(subtitle_files_beside(QString()).isEmpty());
        QVERIFY(subtitle_files_beside(dir.filePath(QStringLiteral("gone.mkv"))).isEmpty());
        QVERIFY(subtitle_files_beside(QStringLiteral("http://127.0.0.1:1/movie.mkv")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSubtitleFiles)
#include "test_subtitle_files.moc"
