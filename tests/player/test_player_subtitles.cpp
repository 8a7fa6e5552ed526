/*
 * Drives a player inside a host window through its handling of subtitle files: finding an SRT
 * beside the video, placing its cues over the picture, hiding them, and reporting a file that
 * holds no cues. Before a test, init copies the clip and opens the host; the test then writes its
 * subtitle files and calls play, in that order, because the search runs inside that call. Checks
 * straight after play cover what it has done by its return, and the QTRY ones wait for decoding,
 * timer ticks or the window system.
 */
#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "player/player.h"
#include "player/subtitle_label.h"
#include "player_test_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

// Milliseconds. An upper bound for steps that wait on the media backend; the QTRY macros return as
// soon as their condition holds.
constexpr int long_wait = 20000;

// One cue from 0 to 30 s, so its text is due from the first frame on.
QByteArray srt_of(const char* text) { return QByteArray("1\n00:00:00,000 --> 00:00:30,000\n") + text + "\n"; }

}  // namespace

class TestPlayerSubtitles : public QObject, PlayerTestRig {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(prepare_run()); }

    void init() {
        QVERIFY(copy_clip());
        QVERIFY(open_host());
    }

    void cleanup() { close_host(); }

    void a_subtitle_file_beside_the_video_is_found_and_shown() {
        write_file(videos->filePath(QStringLiteral("clip.srt")), srt_of("From the clip file"));
        write_file(videos->filePath(QStringLiteral("sub.srt")), srt_of("From sub.srt"));
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Auto-discovered SRT: ") +
                              videos->filePath(QStringLiteral("clip.srt"))));
        // Two candidate files exist but one cue is loaded: the same-named file wins and the two
        // are not merged.
        QCOMPARE(p->external_subs.size(), 1);
        QVERIFY(p->subtitle_timer->isActive());
        // A moving position proves that the clip really plays, so the shorter default wait is
        // enough for the text.
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() > 300, long_wait);
        QTRY_COMPARE(p->subtitle_label->text(), QStringLiteral("From the clip file"));
        QVERIFY(p->subtitle_label->isVisible());

        // Centred over the video, its bottom 60 px above the video's bottom; 100 px in full screen.
        const QRect video(p->video_widget->mapToGlobal(QPoint(0, 0)), p->video_widget->size());
        // The label is a window of its own, so its geometry is in screen coordinates; the video's
        // corner was mapped to the same system above.
        const QRect label = p->subtitle_label->geometry();
        // Integer division: a 200 px label over an 801 px video starts 300 px in.
        QCOMPARE(label.x(), video.x() + (video.width() - label.width()) / 2);
        QCOMPARE(label.y() + label.height(), video.y() + video.height() - 60);
        p->toggle_fullscreen();
        QVERIFY(host->isFullScreen());
        // QRect::bottom() is y + height - 1, hence the + 1: a label at y 100 with height 40 has
        // bottom() 139 and ends at 140.
        QTRY_COMPARE(p->subtitle_label->geometry().bottom() + 1,
                     p->video_widget->mapToGlobal(QPoint(0, 0)).y() + p->video_widget->height() - 100);

        // Another window active: the tick hides the text.
        QWidget other;
        other.setGeometry(10, 10, 200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        // Activation is asynchronous, so wait until it has happened before judging the label.
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        QTRY_VERIFY(!p->subtitle_label->isVisible());
        host->activateWindow();
        QTRY_VERIFY(p->subtitle_label->isVisible());
    }

    // A cue is text: markup left in it (a tag inside a tag survives the removal of tags) is shown as written,
    // and an image it names is never read from the disk.
    void a_cue_is_shown_as_written() {
        const QString picture = videos->filePath(QStringLiteral("big.png"));
        // Taller than the 200 px limit checked at the end, so a label that rendered the picture
        // would fail.
        QImage big(600, 600, QImage::Format_RGB32);
        big.fill(Qt::red);
        QVERIFY(big.save(picture));
        // Taking "<b>" out of "<i<b>mg src=...>" joins the rest into "<img src=...>", which is the
        // text expected below. The temporary array lives until the call ends and srt_of copies it,
        // so constData() stays valid.
        write_file(videos->filePath(QStringLiteral("clip.srt")),
                   srt_of(QByteArray("<i<b>mg src=\"" + picture.toUtf8() + "\">").constData()));
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        const QString shown = QStringLiteral("<img src=\"%1\">").arg(picture);
        QTRY_COMPARE_WITH_TIMEOUT(p->subtitle_label->text(), shown, long_wait);
        QTRY_VERIFY(p->subtitle_label->isVisible());
        // As high as a line or two of text, not as the picture.
        QVERIFY2(p->subtitle_label->height() < 200, qPrintable(QString::number(p->subtitle_label->height())));
    }

    void without_a_same_named_file_sub_srt_is_used() {
        write_file(videos->filePath(QStringLiteral("sub.srt")), srt_of("From sub.srt"));
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Auto-discovered fallback SRT: ")));
        QTRY_COMPARE_WITH_TIMEOUT(p->subtitle_label->text(), QStringLiteral("From sub.srt"), long_wait);
    }

    void a_new_item_drops_the_cues_and_an_unusable_file_shows_an_error() {
        write_file(videos->filePath(QStringLiteral("clip.srt")), "this is not a subtitle file\n");
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Failed to parse or empty SRT: ")));
        QVERIFY(p->external_subs.isEmpty());
        QVERIFY(!p->subtitle_timer->isActive());
        // Read without waiting: the error text is set before play returns.
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("--- SRT LOAD ERROR ---"));
        QVERIFY(p->subtitle_label->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(p)->text(QAccessible::Description),
                 QStringLiteral("--- SRT LOAD ERROR ---"));
        // The error goes away by itself; 6 s is the most it may take.
        QTRY_VERIFY_WITH_TIMEOUT(!p->subtitle_label->isVisible(), 6000);
        QCOMPARE(QAccessible::queryAccessibleInterface(p)->text(QAccessible::Description), Player::keys_description());

        // No file beside a video: nothing loaded, nothing said.
        QFile::remove(videos->filePath(QStringLiteral("clip.srt")));
        // Cleared so that the check for "SRT" sees only what the second play logs.
        log->clear();
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QVERIFY(!log->contains(QStringLiteral("SRT")));
        QVERIFY(p->external_subs.isEmpty());
    }

    void an_explicit_choice_skips_the_discovery() {
        write_file(videos->filePath(QStringLiteral("clip.srt")), srt_of("From the clip file"));
        Player* p = host->player;
        // Set before play and not through apply_subtitle_selection, since what counts is the
        // choice that play finds. -1 is the index the OFF row carries.
        p->current_subtitle_option.track = -1;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QVERIFY(!log->contains(QStringLiteral("Auto-discovered")));
        QVERIFY(p->external_subs.isEmpty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file.
VELTO_PLAYER_TEST_MAIN(TestPlayerSubtitles)
#include "test_player_subtitles.moc"
