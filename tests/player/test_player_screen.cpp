/*
 * Drives a player window with xdotool and simulated clicks and keys, then judges it by the
 * player's own state and by pixels read back from screen captures. One local provider is started
 * for the whole run and serves a video under stream id 42, while the host window is opened before
 * and closed after every test function or data row. The answer to whether a compositor runs can be
 * overridden, so the override, like the provider's faults, is cleared between tests to keep them
 * independent. Because playback, window mapping and key delivery are asynchronous, most checks
 * poll with a deadline instead of testing once.
 */
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "local_provider.h"
#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/subtitle_label.h"
#include "player/symbol_button.h"
#include "player/technical_info_overlay.h"
#include "player/window_shape.h"
#include "player_test_support.h"
#include "screen_support.h"

#if defined(VELTO_HAVE_XCB)
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#endif

using namespace velto;
using namespace velto::testing;

namespace {

// Milliseconds, and only an upper bound: the waits that use it return as soon as their condition
// holds.
constexpr int long_wait = 20000;

// Runs the event loop while it polls, so the media player can make progress, and returns false if
// playback has not begun by the deadline.
bool wait_playing(Player* p) {
    return QTest::qWaitFor([p] { return p->media_player->playbackState() == QMediaPlayer::PlayingState; }, long_wait);
}

// Compares channel by channel, not by overall distance. With want (34, 184, 207) and tolerance 40,
// red may be up to 74, green 144 to 224 and blue 167 to 247. Alpha is ignored.
bool near(QColor c, QColor want, int tolerance = 40) {
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}

#if defined(VELTO_HAVE_XCB)
// Claims the compositing manager's selection the way a compositor does when it starts.
class CompositorSelection {
public:
    // X ties a selection to a window, so a window is created just to be the owner. The claim lasts
    // as long as that window does.
    CompositorSelection() {
        // This is Qt's own connection, so the code needs Qt to be running on its X11 platform.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11->connection();
        // Takes the first screen, which is the one the S0 at the end of the selection name refers
        // to.
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // A 1x1 input-only window that is never mapped: nothing appears on the screen, but its id
        // can own a selection.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_WM_CM_S0";
        // The 13 is the length of the name, which xcb takes without a terminator. The 0 before it
        // creates the atom if no client has used the name yet.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 13, name), nullptr);
        atom_ = reply->atom;
        // xcb hands over replies as malloc memory that the caller must free.
        std::free(reply);
        xcb_set_selection_owner(connection_, window_, atom_, XCB_CURRENT_TIME);
        // xcb buffers requests. Without the flush the claim could stay in the client's buffer and
        // the server would not see it.
        xcb_flush(connection_);
    }
    // Destroying the owner window makes the server drop the selection, so no explicit release is
    // needed. The flush sends this at once, and the connection stays open for Qt.
    ~CompositorSelection() {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }

private:
    // Borrowed from Qt and not closed here.
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t atom_ = 0;
};
#endif

}  // namespace

// QObject has to stay the first base class, since moc requires that.
class TestPlayerScreen : public QObject, PlayerTestRig {
    Q_OBJECT
private slots:
    // Runs once before the tests. If a check in here fails, Qt Test does not run the test
    // functions.
    void initTestCase() {
        QVERIFY(prepare_run());
        QVERIFY(provider.start());
        // The id must match the one in the stream URL and the play call of the reconnect rows
        // below.
        provider.set_stream_file(QStringLiteral("42"), media_path("long.mp4"));
    }

    // Runs before every test function and every data row, so no test inherits window, focus or
    // pointer position from the one before.
    void init() {
        // Removes the override, so that compositing_active() answers from the display itself, as
        // the first test needs.
        set_compositing_for_testing(std::nullopt);
        QVERIFY(open_host(QRect(60, 60, 1100, 640)));
        host->player->setFocus();
        // Parks the pointer outside the host, whose requested rectangle starts at (60, 60), so
        // that a test does not begin with it over the video or the controls.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("2")});
    }

    // Qt Test calls this after a failed test too, so a forced compositing answer or an unused
    // fault cannot leak into the next one.
    void cleanup() {
        set_compositing_for_testing(std::nullopt);
        close_host();
        provider.clear_faults();
    }

    void the_display_has_no_compositor_and_a_claimed_selection_is_seen() {
        // The headless display has no compositing manager: the floating windows are masked there.
        QVERIFY(!compositing_active());
#if defined(VELTO_HAVE_XCB)
        {
            // The inner scope sets the lifetime of the claim: the destructor at its closing brace
            // gives the selection up, and the check after it expects the change to be noticed.
            CompositorSelection compositor;
            QTRY_VERIFY(compositing_active());
        }
        QTRY_VERIFY(!compositing_active());
#endif
    }

    // Clicks the controls one by one and after each click presses a key that only has an effect if
    // it still arrives at the player. Then it goes through the other keys once.
    void keys_reach_the_player_after_clicks_on_the_controls() {
        Player* p = host->player;
        ControlsOverlay* o = p->overlay.get();
        QVERIFY(o->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        // A maximum above zero means the slider has a range, so the click on it below acts on a
        // loaded video.
        QTRY_VERIFY_WITH_TIMEOUT(o->progress_slider->maximum() > 0, long_wait);
        // One minute, so the controls do not hide themselves while the loop clicks through them,
        // with at least 250 ms spent on each.
        p->set_hide_delay_for_testing(60000);
        QVERIFY(real_click(p->video_widget));
        QTRY_VERIFY(o->isVisible() && o->bottom_frame->isVisible());

        const QList<QWidget*> controls{o->play_pause_btn, o->rewind_btn,      o->forward_btn, o->next_btn,
                                       o->prev_btn,       o->progress_slider, o->vol_slider,  o->title_lbl};
        for (QWidget* control : controls) {
            // Kept in a variable because the checks below take a raw pointer into it, to name the
            // control in a failure message.
            const QByteArray name =
                control->metaObject()->className() + QByteArray(" ") + control->accessibleName().toUtf8();
            // A label passes with any focus policy; the other controls must refuse focus outright.
            QCOMPARE(control->focusPolicy() == Qt::NoFocus || qobject_cast<QLabel*>(control) != nullptr, true);
            QVERIFY2(real_click(control), name.constData());
            // Lets the effects of the click settle before show_tech is read, so that a change seen
            // afterwards comes from the key.
            QTest::qWait(250);
            // The key toggles, so the test compares with the value before the press instead of
            // expecting a fixed one.
            const bool tech_before = p->show_tech;
            QVERIFY(real_key(QStringLiteral("i")));
            QTRY_VERIFY2(p->show_tech != tech_before, name.constData());
            QVERIFY2(QGuiApplication::focusWindow() == host->windowHandle(), name.constData());
            QVERIFY2(QApplication::focusWidget() == p, name.constData());
        }

        // The whole key table after those clicks.
        const QMediaPlayer::PlaybackState state = p->media_player->playbackState();
        // The clicks above included play/pause, so the test only asks that the state differs from
        // whatever they left.
        QVERIFY(real_key(QStringLiteral("space")));
        QTRY_VERIFY(p->media_player->playbackState() != state);
        const int volume = p->volume_percent();
        // Moves towards the side with room, so the limits of the range cannot swallow the step: 80
        // must become 75, and 30 must become 35.
        QVERIFY(real_key(volume > 50 ? QStringLiteral("Down") : QStringLiteral("Up")));
        QTRY_COMPARE(p->volume_percent(), volume > 50 ? volume - 5 : volume + 5);
        QVERIFY(real_key(QStringLiteral("m")));
        QTRY_COMPARE(p->volume_percent(), 0);
        QVERIFY(real_key(QStringLiteral("m")));
        QTRY_VERIFY(p->volume_percent() > 0);
        // Playback would move the position by itself, so it is stopped before the seeks are
        // measured.
        p->pause();
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PausedState);
        const qint64 position = p->media_player->position();
        QVERIFY(real_key(QStringLiteral("Right")));
        // From a position of 12000 ms, Right must reach at least 21000 and Left must then come
        // back to 13000 or less. The slack allows for inexact seeks.
        QTRY_VERIFY(p->media_player->position() >= position + 9000);
        QVERIFY(real_key(QStringLiteral("Left")));
        QTRY_VERIFY(p->media_player->position() <= position + 1000);
        QSignalSpy fullscreen(p, &Player::fullscreen_requested);
        QVERIFY(real_key(QStringLiteral("f")));
        QTRY_COMPARE(fullscreen.count(), 1);
        QVERIFY(real_key(QStringLiteral("Escape")));
        // The spy counts both requests: the first from f, the second from Escape, whose argument
        // must be false for leaving full screen.
        QTRY_COMPARE(fullscreen.count(), 2);
        QVERIFY(!fullscreen.last().at(0).toBool());
        QTRY_VERIFY(!host->isFullScreen());
        // Escape means something else once the window is normal again. Pressed too early, the
        // second one could still count as leaving full screen instead of going back.
        QTest::qWait(300);
        QVERIFY(real_key(QStringLiteral("Escape")));
        QTRY_COMPARE(host->back_count, 1);
    }

    // The start of the message picks the way the error is provoked, and the flag decides whether a
    // running cue competes with the message for the label.
    void temporary_texts_sit_over_the_video_data() {
        QTest::addColumn<bool>("with_subtitle_file");
        QTest::addColumn<QString>("message");
        QTest::newRow("load error, no subtitle file") << false << QStringLiteral("--- SRT LOAD ERROR ---");
        QTest::newRow("load error, subtitle file in use") << true << QStringLiteral("--- SRT LOAD ERROR ---");
        QTest::newRow("reconnect, no subtitle file") << false << QStringLiteral("Connection lost. Retrying... (1)");
        QTest::newRow("reconnect, subtitle file in use") << true << QStringLiteral("Connection lost. Retrying... (1)");
    }
    void temporary_texts_sit_over_the_video() {
        QFETCH(bool, with_subtitle_file);
        QFETCH(QString, message);
        Player* p = host->player;
        QTemporaryDir dir;
        const QString srt = dir.filePath(QStringLiteral("good.srt"));
        // The cue lasts ten minutes, so it stays current for the whole test and would overwrite
        // the message if a tick were allowed to.
        write_file(srt, "1\n00:00:00,000 --> 00:10:00,000\nA long cue\n");
        const QString broken = dir.filePath(QStringLiteral("broken.srt"));
        write_file(broken, "no cues in here\n");
        // The label was last somewhere else entirely; the message must not show there.
        p->subtitle_label->move(0, 0);
        if (message.startsWith(QStringLiteral("---"))) {
            p->play(media_path("long.mp4"));
            QVERIFY(wait_playing(p));
            if (with_subtitle_file) {
                p->apply_subtitle_selection(SubtitleChoice::external(srt));
                // Waits for the cue to be on display, so the failed load has to replace a live
                // subtitle, not an empty label.
                QTRY_COMPARE(p->subtitle_label->text(), QStringLiteral("A long cue"));
            }
            p->load_external_srt(broken);
        } else {
            Fault refuse;
            // Only one connection is refused, which matches the (1) in the expected message.
            refuse.kind = Fault::Kind::RefuseNext;
            refuse.count = 1;
            provider.set_fault(QStringLiteral("stream"), refuse);
            // Sets the cue directly, without a file. It runs from 0 to 600000 ms, again ten
            // minutes.
            if (with_subtitle_file) p->external_subs = {SubtitleCue{0, 600000, QStringLiteral("A long cue")}};
            // The refusal must reach the engine itself, not the check before opening.
            p->set_stream_check_for_testing(false);
            p->play(provider.server_url() + QStringLiteral("/movie/user/pass/42.mp4"), QStringLiteral("42"));
            // A tick every 100 ms means that the 250 ms wait below spans at least two of them.
            if (with_subtitle_file) p->subtitle_timer->start(100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(p->subtitle_label->text(), message, long_wait);
        QVERIFY(p->subtitle_label->isVisible());
        QTest::qWait(250);  // a tick, where one runs
        const QRect video = screen_rect_of(p->video_widget);
        const QRect label = p->subtitle_label->geometry();
        QCOMPARE(label.x(), video.x() + (video.width() - label.width()) / 2);
        // QRect::bottom() is the last row inside the rectangle, so the + 1 gives the true edge. If
        // the video ends at 700, the label must end at 640.
        QCOMPARE(label.bottom() + 1, video.bottom() + 1 - 60);

        // It follows the video when the window changes.
        host->resize(host->width() - 80, host->height());
        // The video's rectangle is read afresh on every poll because the layout settles late. The
        // label's width is the one from before the resize, so the text must keep its size.
        QTRY_COMPARE(
            p->subtitle_label->geometry().x(),
            screen_rect_of(p->video_widget).x() + (screen_rect_of(p->video_widget).width() - label.width()) / 2);

        if (!message.startsWith(QStringLiteral("---")) && !with_subtitle_file) {
            // As seen on the screen: the message over the video.
            const QImage screen = capture_screen();
            // Saved before the pixels are judged, so the picture is there to look at when the
            // check fails.
            QVERIFY(screen.copy(host->frameGeometry())
                        .save(QStringLiteral(VELTO_ARTIFACTS_DIR "/reconnect_message_over_video.png")));
            const QRect on_screen = p->subtitle_label->geometry();
            // Its white text on the dark panel: some near-white pixels inside the label's rectangle.
            int white = 0;
            // Takes every row but only every second column, so the count covers about half of the
            // label's pixels.
            for (int y = on_screen.top(); y <= on_screen.bottom(); ++y)
                for (int x = on_screen.left(); x <= on_screen.right(); x += 2)
                    white += near(screen.pixelColor(x, y), QColor(255, 255, 255), 30) ? 1 : 0;
            QVERIFY2(white > 50, qPrintable(QString::number(white)));
        }
    }

    // Compares three captures: one with the controls shown, one after they have hidden, and a
    // later one that proves the video is still moving.
    void the_picture_shows_around_and_between_the_controls() {
        Player* p = host->player;
        ControlsOverlay* o = p->overlay.get();
        p->set_title(QStringLiteral("Test Pattern"));
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() > 1500, long_wait);
        // Long enough for the 400 ms pause and the first capture to happen with the controls still
        // up, yet short enough for them to hide within the wait further down.
        p->set_hide_delay_for_testing(1500);
        QVERIFY(real_click(p->video_widget, QPoint(p->video_widget->width() / 2, p->video_widget->height() / 2)));
        QTRY_VERIFY(o->isVisible() && o->bottom_frame->isVisible());
        QTest::qWait(400);

        const QRect picture = picture_rect(p->video_widget);
        // The strip between the bars, 10 pixels clear of both and 80 in from the sides. With the
        // top bar ending at 120 and the panel starting at 600, it runs from 130 for 460 rows.
        const QRect middle(picture.x() + 80, o->mapToGlobal(QPoint(0, o->top_bar_frame->geometry().bottom())).y() + 10,
                           picture.width() - 160,
                           o->bottom_frame->mapToGlobal(QPoint(0, 0)).y() - 10 -
                               (o->mapToGlobal(QPoint(0, o->top_bar_frame->geometry().bottom())).y() + 10));
        const QImage shown = capture_screen();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.copy(host->frameGeometry())
                    .save(QStringLiteral(VELTO_ARTIFACTS_DIR "/player_over_test_pattern_controls.png")));
        // The picture between the top bar and the bottom panel, and the controls drawn where they are.
        QVERIFY2(saturated_pixels(shown, middle) > 200, qPrintable(QString::number(saturated_pixels(shown, middle))));
        const QRect buttons = QRect(o->buttons_container->mapToGlobal(QPoint(0, 0)), o->buttons_container->size());
        QVERIFY(black_share(shown, buttons) > 0.5);
        // Pulled in by 6 pixels on each side, so the count looks at the button's inside and not at
        // its edge.
        const QRect play = screen_rect_of(o->play_pause_btn).adjusted(6, 6, -6, -6);
        int cyan = 0;
        // Samples one pixel in four, so more than 50 hits stand for roughly 200 cyan pixels.
        for (int y = play.top(); y <= play.bottom(); y += 2)
            for (int x = play.left(); x <= play.right(); x += 2)
                cyan += near(shown.pixelColor(x, y), QColor(0x22, 0xB8, 0xCF)) ? 1 : 0;
        QVERIFY2(cyan > 50, qPrintable(QString::number(cyan)));
        // In the shaped look the window covers only its frames.
        QVERIFY(o->shaped());
        QCOMPARE(o->mask(), o->drawn_region());

        // Auto-hidden: the window is unmapped and the whole picture shows, and it moves.
        xdotool({QStringLiteral("mousemove"), QString::number(picture.center().x()),
                 QString::number(picture.center().y() + 3)});
        QTRY_VERIFY_WITH_TIMEOUT(!o->isVisible(), 8000);
        // isHidden() is true only if the panel itself was hidden; an unmapped parent window alone
        // would not satisfy it.
        QVERIFY(o->bottom_frame->isHidden());
        QTest::qWait(300);
        const QImage hidden = capture_screen();
        QVERIFY(hidden.copy(host->frameGeometry())
                    .save(QStringLiteral(VELTO_ARTIFACTS_DIR "/player_over_test_pattern_hidden.png")));
        // This band and the next lie where the top bar and the bottom panel were drawn, so colour
        // in them shows that nothing covers the picture there any more.
        const QRect top_band(picture.x(), picture.y(), picture.width(), 60);
        const QRect bottom_band(picture.x(), picture.bottom() - 110, picture.width(), 100);
        QVERIFY2(saturated_pixels(hidden, top_band) > 100,
                 qPrintable(QString::number(saturated_pixels(hidden, top_band))));
        QVERIFY2(saturated_pixels(hidden, bottom_band) > 100,
                 qPrintable(QString::number(saturated_pixels(hidden, bottom_band))));
        // Gives the playing video time to change visibly between the two captures.
        QTest::qWait(700);
        const QImage later = capture_screen();
        QVERIFY(changed_pixels(hidden, later, picture) > 100);

        // A double click on the picture toggles full screen, also where the controls window is not mapped.
        QSignalSpy fullscreen(p, &Player::fullscreen_requested);
        const QPoint on_picture =
            p->video_widget->mapToGlobal(QPoint(p->video_widget->width() / 2, p->video_widget->height() / 2));
        // Both clicks come from one xdotool run, 80 ms apart. Two separate runs would add process
        // start-up time and might miss the double-click interval.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(on_picture.x()), QString::number(on_picture.y()),
                         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        // The two clicks together must give a single request; a second one would undo the first.
        QTRY_COMPARE(fullscreen.count(), 1);
        QVERIFY(fullscreen.at(0).at(0).toBool());
        p->toggle_fullscreen();
        QTRY_VERIFY(!host->isFullScreen());

        // Showing the controls again maps the window with its frames only.
        QVERIFY(real_click(p->video_widget, QPoint(40, p->video_widget->height() / 2)));
        QTRY_VERIFY(o->isVisible());
        // The mask has to be right again after the window was unmapped and mapped, not only the
        // first time.
        QCOMPARE(o->mask(), o->drawn_region());
    }

    void with_a_compositor_the_overlay_keeps_its_translucency() {
        Player* p = host->player;
        ControlsOverlay* o = p->overlay.get();
        // The test display has no compositor, so the answer is forced here; cleanup() removes it
        // again.
        set_compositing_for_testing(true);
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        p->set_hide_delay_for_testing(500);
        // Here the controls are brought up by pointer movement alone, without a click.
        QCursor::setPos(screen_rect_of(p).center());
        QTRY_VERIFY(o->isVisible() && o->bottom_frame->isVisible());
        // An empty mask means the window is not cut to a shape, in contrast to the masked look
        // without a compositor.
        QVERIFY(o->mask().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(o->bottom_frame->isHidden(), 5000);
        // Today's look: the window stays, fully transparent over the video.
        QVERIFY(o->isVisible());
        QCOMPARE(o->styleSheet(), QStringLiteral("background: transparent;"));
        QVERIFY(o->mask().isEmpty());
    }

    // The transport buttons draw their signs themselves, in the buttons' colours: the installed colour emoji
    // font would draw orange tiles that ignore the text colour. The full-screen sign is in no installed font.
    void the_transport_buttons_draw_their_own_signs() {
        Player* p = host->player;
        ControlsOverlay* o = p->overlay.get();
        QCOMPARE(o->fs_btn->size(), QSize(40, 40));
        QCOMPARE(o->fs_btn->accessibleName().isEmpty(), false);
        const QList<SymbolButton*> transport{o->prev_btn,    o->rewind_btn, o->play_pause_btn,
                                             o->forward_btn, o->next_btn,   o->fs_btn};
        for (SymbolButton* button : transport) QVERIFY2(button->draws_own_symbol(), qPrintable(button->text()));
        p->set_hide_delay_for_testing(60000);
        QVERIFY(real_click(p->video_widget));
        QTRY_VERIFY(o->isVisible() && o->fs_btn->isVisible());
        // Moves the pointer off the controls, so that no button is captured in a hover state.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("2")});
        QTest::qWait(400);
        const QImage screen = capture_screen();
        const QRect b = screen_rect_of(o->fs_btn);
        // The 40 pixel button plus 20 on every side makes an 80 pixel square, saved at twice its
        // size.
        QVERIFY(screen.copy(b.adjusted(-20, -20, 20, 20))
                    .scaled(160, 160)
                    .save(QStringLiteral(VELTO_ARTIFACTS_DIR "/full_screen_button.png")));
        const QColor light(0xEE, 0xEE, 0xEE);
        // Takes offsets from the button's top left corner. The small spot tolerates a sign drawn
        // one pixel off.
        auto lit = [&](int dx, int dy) {
            // Any light pixel in a 3x3 spot around the point.
            for (int y = -1; y <= 1; ++y)
                for (int x = -1; x <= 1; ++x)
                    if (near(screen.pixelColor(b.x() + dx + x, b.y() + dy + y), light, 60)) return true;
            return false;
        };
        // Corner brackets: lit near the four corners of the sign; dark at the middle of its edges (where an
        // empty box, the missing-glyph sign, would be lit) and at its centre.
        const int lo = 20 - 8 + 2;
        const int hi = 20 + 8 - 2;
        QVERIFY(lit(lo, lo) && lit(hi, lo) && lit(lo, hi) && lit(hi, hi));
        QVERIFY(!lit(20, lo) && !lit(20, hi) && !lit(lo, 20) && !lit(hi, 20));
        QVERIFY(!lit(20, 20));

        // On the screen: the rewind and forward signs are light, with no orange of an emoji tile.
        for (SymbolButton* button : {o->rewind_btn, o->forward_btn}) {
            const QRect r = screen_rect_of(button);
            int orange = 0;
            int light_pixels = 0;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = screen.pixelColor(x, y);
                    // Strong red, medium green and little blue, such as (255, 165, 0). The light
                    // sign colour (238, 238, 238) fails on both green and blue.
                    if (c.red() > 200 && c.green() > 80 && c.green() < 190 && c.blue() < 90) ++orange;
                    if (near(c, light, 40)) ++light_pixels;
                }
            }
            // Needs both halves: few orange pixels alone would also pass for a button that draws
            // nothing.
            QVERIFY2(orange < 5 && light_pixels > 10, qPrintable(QStringLiteral("%1: %2 orange, %3 light pixels")
                                                                     .arg(button->accessibleName())
                                                                     .arg(orange)
                                                                     .arg(light_pixels)));
        }
    }

    void glyph_look_up_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("drawable");
        QTest::newRow("latin") << QStringLiteral("A") << true;
        QTest::newRow("arrow in the regular fonts") << QStringLiteral("←") << true;
        // U+0378 has no character assigned in Unicode, so a font is not expected to have a glyph
        // for it.
        QTest::newRow("unassigned code point") << QString(QChar(0x0378)) << false;
    }
    void glyph_look_up() {
        QFETCH(QString, text);
        QFETCH(bool, drawable);
        QCOMPARE(fonts_have_glyphs(text, QFont(QStringLiteral("Segoe UI"), 20)), drawable);
    }

private:
    // Lives as long as the test object and so is shared by all tests, which is why cleanup() has
    // to clear its faults.
    LocalProvider provider;
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output must be included at the end,
// after the definition.
VELTO_PLAYER_TEST_MAIN(TestPlayerScreen)
#include "test_player_screen.moc"
