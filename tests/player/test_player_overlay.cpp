/*
 * Checks the player's floating windows on a real screen: where they sit over the video, when the
 * controls come and go, how a click on a slider becomes a value, and what is painted. Before each
 * case init() builds a new host window with a shortened hide delay, and cases that need the screen
 * to themselves drop that host first. Many cases move the real pointer and then wait for the
 * player's own timers, so they depend on window activation and on the event loop running during
 * the waits. The helpers at the top define what counts as shown, hidden or red, and the cases
 * combine them with the player's member state.
 */
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "player/controls_overlay.h"
#include "player/elided_label.h"
#include "player/loading_overlay.h"
#include "player/player.h"
#include "player/subtitle_label.h"
#include "player/technical_info_overlay.h"
#include "player_test_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

// An upper limit in milliseconds, not a fixed delay: the waits that use it return as soon as their
// condition holds.
constexpr int long_wait = 20000;
// The countdown is shortened through the test hook so that each case stays short.
constexpr int short_hide_ms = 700;

// Runs the event loop while waiting, so the player's signals and timers keep working. It returns
// false on timeout, which is why the callers wrap it in QVERIFY.
bool wait_playing(Player* p) {
    return QTest::qWaitFor([p] { return p->media_player->playbackState() == QMediaPlayer::PlayingState; }, long_wait);
}

// The window alone is not enough, since it can be visible with its frames hidden. The sheet is
// compared as text, so even a change of spacing in it counts as not shown.
bool controls_shown(const Player* p) {
    return p->overlay->isVisible() && p->overlay->bottom_frame->isVisible() && p->overlay->top_bar_frame->isVisible() &&
           p->overlay->volume_frame->isVisible() &&
           p->overlay->styleSheet() == QStringLiteral("background: rgba(0, 0, 0, 80);");
}

// Auto-hidden: the frames hidden and the sheet transparent; without a compositor the window is also unmapped
// (it would show black over the video), with one it stays, fully transparent.
bool controls_auto_hidden(const Player* p) {
    const bool window_ok = p->overlay->shaped() ? !p->overlay->isVisible() : p->overlay->isVisible();
    // isHidden() asks about the frame itself. A negated isVisible() would also be true for a frame
    // that was left on inside an unmapped window.
    return window_ok && p->overlay->bottom_frame->isHidden() && p->overlay->top_bar_frame->isHidden() &&
           p->overlay->volume_frame->isHidden() &&
           p->overlay->styleSheet() == QStringLiteral("background: transparent;");
}

// Global coordinates let a child widget, a separate floating window, the pointer and a capture of
// the screen be compared directly.
QRect screen_rect_of(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Looks at a single row, so asking row after row tells how tall a painted bar is. The row must lie
// inside the image.
int count_pixels(const QImage& img, const std::function<bool(QColor)>& pred, int row) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += pred(img.pixelColor(x, row)) ? 1 : 0;
    return n;
}

// The limits leave some slack for blending at edges: (210, 50, 50) passes, while red at half
// strength over black, about (128, 0, 0), does not.
bool is_red(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() > 200; }

// Paints off screen, so the widget need not be shown. The black fill gives unpainted pixels a
// known colour, and passing DrawChildren alone leaves out the window background, which would
// otherwise cover it.
QImage render(QWidget* w) {
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The window's area as the screen shows it (the floating windows are masked to what they draw where no
// compositor runs, so the capture is what a person sees).
QImage screen_shot(Player* p) {
    const QRect area = p->window()->frameGeometry();
    // Gives the window system time to draw what is pending before the capture.
    QTest::qWait(250);
    // Window 0 is the whole desktop. Capturing the player's own window would miss the controls,
    // which are separate top-level windows.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The test pattern has saturated colour bars; a black or grey picture has none.
bool has_test_pattern_colours(const QImage& img) {
    // Every fourth pixel in both directions is one in sixteen, so 2000 hits stand for about 32000
    // pixels. A window of 1100 by 640 gives 275 * 160 = 44000 samples, of which less than 5% must
    // be saturated.
    int saturated = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4) saturated += img.pixelColor(x, y).hsvSaturation() > 150 ? 1 : 0;
    return saturated > 2000;
}

}  // namespace

// The host window, prepare_run() and close_host() come from PlayerTestRig. QObject has to stay the
// first base class, as moc requires.
class TestPlayerOverlay : public QObject, PlayerTestRig {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(prepare_run()); }

    void init() {
        // The pointer starts outside the player, so nothing but the showing itself brings the controls up.
        QCursor::setPos(5, 5);
        host = std::make_unique<HostWindow>();
        // Set before the window is shown, so that a countdown started by the showing already uses
        // the short time.
        host->player->set_hide_delay_for_testing(short_hide_ms);
        QVERIFY(host->show_active());
        QTRY_VERIFY(host->player->overlay->isVisible());
    }

    void cleanup() { close_host(); }

    void the_countdown_is_four_seconds_by_default() {
        // A player of its own, because init() has already changed the delay of the one in the
        // host. It is never shown, so the poll timer must be running from construction.
        Player plain;
        QCOMPARE(plain.hide_delay(), 4000);
        QCOMPARE(plain.poll_timer->interval(), 250);
        QVERIFY(plain.poll_timer->isActive());
    }

    void overlay_windows_are_floating_tool_windows() {
        Player* p = host->player;
        for (QWidget* w :
             {static_cast<QWidget*>(p->overlay.get()), static_cast<QWidget*>(p->tech_overlay.get()),
              static_cast<QWidget*>(p->loading_overlay.get()), static_cast<QWidget*>(p->subtitle_label.data())}) {
            QVERIFY(w->isWindow());
            QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
            // A floating window that appears must not take activation, and the keyboard with it,
            // from the main window.
            QVERIFY(w->testAttribute(Qt::WA_ShowWithoutActivating));
        }
        // The subtitles lie over the video, so clicks on them have to pass through to what is
        // below.
        QVERIFY(p->subtitle_label->windowFlags().testFlag(Qt::WindowTransparentForInput));
        QCOMPARE(p->overlay->play_pause_btn->size(), QSize(54, 54));
        QCOMPARE(p->overlay->fs_btn->toolTip(), QStringLiteral("Toggle Fullscreen (F)"));
        QCOMPARE(p->overlay->back_btn->text(), QStringLiteral("← Back"));
        QCOMPARE(p->overlay->title_lbl->text(), QStringLiteral("Velto TV"));
        p->set_title(QStringLiteral("Big Buck"));
        QCOMPARE(p->overlay->title_lbl->text(), QStringLiteral("Big Buck"));
    }

    void the_top_bar_places_the_logo_only_when_its_file_exists() {
        // Resources are looked up in the working directory when the program is not installed.
        const QString previous = QDir::currentPath();
        QTemporaryDir resources;
        QVERIFY(QDir::setCurrent(resources.path()));
        // Built while the directory is still empty, the other player after the copy. The logo is
        // looked up during construction, so this order decides which of the two has one.
        Player without_logo;
        QVERIFY(QFile::copy(QStringLiteral(VELTO_SOURCE_DIR "/resources/velto-logo.png"),
                            resources.filePath(QStringLiteral("velto-logo.png"))));
        Player with_logo;
        // Restored before the layout checks, because a failed check leaves the function at once
        // and later cases would then run in the wrong directory.
        QVERIFY(QDir::setCurrent(previous));

        for (Player* p : {&without_logo, &with_logo}) {
            p->overlay->resize(900, 500);
            // Neither player is shown, so the layouts have to be run by hand. The outer one goes
            // first because it gives the top bar the width that the inner one then divides.
            p->overlay->layout()->activate();
            p->overlay->top_bar_frame->layout()->activate();
        }
        const ControlsOverlay* a = without_logo.overlay.get();
        QVERIFY(a->logo_img.isNull());
        QCOMPARE(a->back_btn->geometry().x(), 20);
        // right() is the last column inside the button, so 1 more is the first one past it, and 20
        // is the gap. A button at x 20 that is 80 wide has right() 99, which puts the title at
        // 120.
        QCOMPARE(a->title_lbl->geometry().x(), a->back_btn->geometry().right() + 1 + 20);

        const ControlsOverlay* b = with_logo.overlay.get();
        QVERIFY(!b->logo_img.isNull());
        QVERIFY(b->logo_img->pixmap().width() <= 30 && b->logo_img->pixmap().height() <= 30);
        QCOMPARE(b->logo_img->geometry().x(), b->back_btn->geometry().right() + 1 + 20);
        QCOMPARE(b->title_lbl->geometry().x(), b->logo_img->geometry().right() + 1 + 10);
    }

    void overlays_follow_the_video_area() {
        Player* p = host->player;
        // Retried, because the window system applies moves and sizes some time after they are
        // requested.
        QTRY_COMPARE(p->overlay->geometry(), screen_rect_of(p->video_widget));
        host->setGeometry(150, 120, 1000, 600);
        QTRY_COMPARE(p->overlay->geometry(), screen_rect_of(p->video_widget));
        const QRect video = screen_rect_of(p->video_widget);
        // The panel's right edge keeps 20 px from the video's. With a video at x 150 that is 1000
        // wide, the panel ends at 1130 whatever its own width is.
        QCOMPARE(p->tech_overlay->x() + p->tech_overlay->width(), video.x() + video.width() - 20);
        QCOMPARE(p->tech_overlay->y(), video.y() + 80);

        p->loading_overlay->show();
        // Called directly so that the spinner's place can be checked at once. For a video 1000
        // wide it sits (1000 - 200) / 2 = 400 px from the left edge.
        p->update_overlay_geometry();
        QCOMPARE(p->loading_overlay->size(), QSize(200, 200));
        QCOMPARE(p->loading_overlay->x(), video.x() + (video.width() - 200) / 2);
        QCOMPARE(p->loading_overlay->y(), video.y() + (video.height() - 200) / 2);

        // Hiding the player hides all four windows; showing it brings the controls back.
        p->subtitle_label->setText(QStringLiteral("hello"));
        QVERIFY(p->subtitle_label->isVisible());
        p->toggle_tech_info();
        QVERIFY(p->tech_overlay->isVisible());
        p->hide();
        QVERIFY(!p->overlay->isVisible());
        QVERIFY(!p->tech_overlay->isVisible());
        QVERIFY(!p->loading_overlay->isVisible());
        QVERIFY(!p->subtitle_label->isVisible());
        p->show();
        QVERIFY(p->overlay->isVisible());
        // The panel was switched on before the player was hidden, so it returns without a second
        // toggle.
        QVERIFY(p->tech_overlay->isVisible());
    }

    // A title longer than the video is wide is cut with "…": the controls stay on the video. The title once
    // widened the floating controls window past the video and its window, full-screen button included.
    void a_long_title_keeps_the_controls_on_the_video() {
        Player* p = host->player;
        const QString title = QStringLiteral(
            "|EN| The Lord of the Rings: The Return of the King (2003) [Extended Edition] 4K HDR MULTI-SUB");
        p->set_title(title);
        p->show_controls();
        const QRect video = screen_rect_of(p->video_widget);
        // Compares with the video's rectangle taken earlier, so a window that grew together with
        // its title cannot pass.
        QTRY_COMPARE(p->overlay->geometry(), video);
        QCOMPARE(p->overlay->title_lbl->text(), title);  // whole, for screen readers
        const auto* label = qobject_cast<const ElidedLabel*>(p->overlay->title_lbl.data());
        QVERIFY(label != nullptr);
        QVERIFY2(label->shown_text().endsWith(QChar(0x2026)), qPrintable(label->shown_text()));
        // findChildren() searches the whole tree below the overlay, so buttons inside the frames
        // are checked too.
        for (const QPushButton* button : p->overlay->findChildren<QPushButton*>())
            QVERIFY2(video.contains(screen_rect_of(button)), qPrintable(button->accessibleName()));

        // On the screen: the title's white text ends inside the video, and nothing of it shows beside the window.
        QTest::qWait(250);
        // The whole screen is captured so that a pixel's position equals its global position. This
        // holds for a screen that starts at (0, 0) and is not scaled.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect title_row = screen_rect_of(p->overlay->title_lbl);
        // Counts bright pixels in the title's rows, both end columns included. The columns are
        // clamped to the capture, so a range wholly past its right edge gives 0.
        const auto white_in = [&](int from_x, int to_x) {
            int n = 0;
            for (int y = title_row.top(); y <= title_row.bottom(); ++y)
                for (int x = std::max(from_x, 0); x <= std::min(to_x, shot.width() - 1); ++x)
                    n += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
            return n;
        };
        QVERIFY(white_in(title_row.left(), video.right()) > 200);
        // Text running out of the window would show in this strip of 400 px to its right. The
        // check needs a desktop with nothing bright there.
        QCOMPARE(white_in(host->frameGeometry().right() + 1, host->frameGeometry().right() + 400), 0);

        // A short title is drawn whole, as before.
        p->set_title(QStringLiteral("Big Buck"));
        QCOMPARE(label->shown_text(), QStringLiteral("Big Buck"));
    }

    // With room enough, a name label looks on the screen exactly as a plain label with the same font and style
    // sheet (padding, background and margin included); with too little, its start still does.
    void a_name_label_looks_like_a_plain_label_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("name");
        const QString greek = QStringLiteral("TR: Αθήνα Nature FHD");
        const QString arabic = QStringLiteral("قناة الجزيرة الإخبارية HD");
        QTest::newRow("player title") << "color: white;" << 16 << greek;
        QTest::newRow("live channel") << "color: white; padding-left: 15px; background: #000;" << 14 << greek;
        QTest::newRow("grid title") << "color: white; margin-bottom: 15px;" << 24 << greek;
        // The name ends in Latin letters but begins with Arabic ones, and the first strongly
        // directed letter makes isRightToLeft() true.
        QTest::newRow("right to left") << "color: white; padding-left: 15px; background: #000;" << 14 << arabic;
    }

    void a_name_label_looks_like_a_plain_label() {
        QFETCH(QString, sheet);
        QFETCH(int, points);
        QFETCH(QString, name);
        // The host's floating windows stay on top and could cover the labels in the captures.
        host.reset();
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: #1A1231;"));
        window.setGeometry(60, 60, 700, 200);
        auto* column = new QVBoxLayout(&window);
        auto* plain = new QLabel(name, &window);
        auto* elided = new ElidedLabel(name, &window);
        // Both labels get the same font, sheet and size, so a difference between the captures can
        // come only from how each one draws.
        for (QLabel* label : {plain, static_cast<QLabel*>(elided)}) {
            label->setFont(QFont(QStringLiteral("Segoe UI"), points, QFont::Bold));
            label->setStyleSheet(sheet);
            label->setFixedSize(600, 60);
            column->addWidget(label);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(250);
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect a = screen_rect_of(plain);
        const QRect b = screen_rect_of(elided);
        // Compares pixel by pixel with no tolerance, so a text shifted by one pixel fails.
        QCOMPARE(shot.copy(b), shot.copy(a));

        // Too narrow for the name, so it has to be cut. The plain label keeps its 600 px and
        // serves as the model.
        elided->setFixedWidth(120);
        QTest::qWait(250);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(elided->shown_text().endsWith(QChar(0x2026)));
        // The start of the name (its right end, for a name written right to left) is where the plain label has it.
        const auto start = [&](const QRect& label) {
            // The strip is 40 px wide and ends on the last column of a right-to-left label: for
            // one at x 100 that is 600 wide, right() is 699 and the strip covers 660 to 699.
            return QRect(name.isRightToLeft() ? label.right() - 39 : label.left(), label.top(), 40, label.height());
        };
        // The cut label's rectangle is read again because the layout can move it when it becomes
        // narrower.
        QCOMPARE(shot.copy(start(screen_rect_of(elided))), shot.copy(start(a)));
    }

    void full_screen_re_places_the_windows() {
        Player* p = host->player;
        p->toggle_fullscreen();
        QVERIFY(host->isFullScreen());
        QTRY_COMPARE(p->overlay->geometry(), screen_rect_of(p->video_widget));
        QTRY_COMPARE(p->overlay->geometry().size(), QGuiApplication::primaryScreen()->geometry().size());
        p->toggle_fullscreen();
        QVERIFY(!host->isFullScreen());
        QTRY_COMPARE(p->overlay->geometry(), screen_rect_of(p->video_widget));
        // The comparison above would also hold if video and overlay had both stayed as large as
        // the screen. This limit rules that out.
        QVERIFY(p->overlay->width() < 900);
    }

    void double_click_toggles_full_screen_with_the_left_button_only() {
        Player* p = host->player;
        QSignalSpy spy(p, &Player::fullscreen_requested);
        // The event goes to the overlay because it lies over the video and receives the clicks
        // there. The right button comes first, while a count of 0 still proves something.
        QTest::mouseDClick(p->overlay.get(), Qt::RightButton, {}, QPoint(300, 200));
        QCOMPARE(spy.count(), 0);
        QTest::mouseDClick(p->overlay.get(), Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(spy.count(), 1);
        // The host starts as a normal window, so the request must carry true, for entering full
        // screen.
        QCOMPARE(spy.at(0).at(0).toBool(), true);
    }

    void controls_hide_after_the_countdown_while_playing() {
        Player* p = host->player;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        const QRect video = screen_rect_of(p->video_widget);
        // The centre is clear of the three control frames, where a resting pointer would keep the
        // controls up.
        QCursor::setPos(video.center());
        QTRY_VERIFY(controls_shown(p));
        QTRY_VERIFY_WITH_TIMEOUT(controls_auto_hidden(p), 5000);

        // A one-pixel move, seen only by the poll, brings them back.
        QCursor::setPos(video.center() + QPoint(1, 0));
        // The poll runs every 250 ms, so this limit leaves room for about four polls.
        QTRY_VERIFY_WITH_TIMEOUT(controls_shown(p), 1000);
        // Resting again hides them again.
        QTRY_VERIFY_WITH_TIMEOUT(controls_auto_hidden(p), 5000);
        // A move outside the player only updates the remembered position.
        QCursor::setPos(5, 5);
        // Long enough for two polls, so the move has been seen before the state is checked.
        QTest::qWait(600);
        QVERIFY(controls_auto_hidden(p));
        QCOMPARE(p->last_mouse_pos, QPoint(5, 5));
    }

    void paused_controls_stay() {
        Player* p = host->player;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        p->pause();
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PausedState);
        QCursor::setPos(screen_rect_of(p->video_widget).center());
        QTRY_VERIFY(controls_shown(p));
        // Four countdowns long, 2800 ms, so one started by mistake would have run out by now.
        QTest::qWait(short_hide_ms * 4);
        QVERIFY(controls_shown(p));
        // Checks that no countdown is pending, which is stronger than seeing that none has fired
        // yet.
        QVERIFY(!p->hide_timer->isActive());
        // Resuming starts a new countdown.
        p->play();
        QVERIFY(wait_playing(p));
        QTRY_VERIFY_WITH_TIMEOUT(controls_auto_hidden(p), 5000);
    }

    void a_pointer_resting_on_a_frame_keeps_the_controls() {
        Player* p = host->player;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        for (QFrame* frame :
             {p->overlay->bottom_frame.data(), p->overlay->top_bar_frame.data(), p->overlay->volume_frame.data()}) {
            // Moves the real pointer, since the player reads its position from the screen and a
            // synthetic event would not change that.
            QCursor::setPos(frame->mapToGlobal(frame->rect().center()));
            QTRY_VERIFY(controls_shown(p));
            QTest::qWait(short_hide_ms * 3);
            QVERIFY2(controls_shown(p), qPrintable(frame->objectName()));
        }
        // With the pointer off the frames the controls must go again, which shows that its place
        // was what kept them.
        QCursor::setPos(screen_rect_of(p->video_widget).center());
        QTRY_VERIFY_WITH_TIMEOUT(controls_auto_hidden(p), 5000);
    }

    void holding_the_seek_bar_keeps_the_controls() {
        Player* p = host->player;
        YouTubeSlider* bar = p->overlay->progress_slider;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        // Until the media's length is known the range is empty and a press could not stand for a
        // position.
        QTRY_VERIFY(bar->maximum() > 0);
        QCursor::setPos(screen_rect_of(p->video_widget).center());
        QTRY_VERIFY(controls_shown(p));
        const QPoint on_bar(bar->width() / 3, bar->height() / 2);
        // The press is sent straight to the bar while the real pointer stays at the centre of the
        // video. What keeps the controls is therefore the held bar, not a pointer resting on a
        // frame.
        QTest::mousePress(bar, Qt::LeftButton, {}, on_bar);
        QVERIFY(bar->isSliderDown());
        QVERIFY(!p->hide_timer->isActive());
        // Media status reports show the controls while the bar is held; no countdown may start then.
        p->_on_media_status(QMediaPlayer::BufferedMedia);
        QVERIFY(!p->hide_timer->isActive());
        QTest::qWait(short_hide_ms * 3);
        QVERIFY(controls_shown(p));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, on_bar);
        QVERIFY(!bar->isSliderDown());
        // Letting go must start the countdown by itself, as no pointer movement follows that could
        // do it.
        QVERIFY(p->hide_timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(controls_auto_hidden(p), 5000);
    }

    void controls_hide_while_another_window_is_active() {
        Player* p = host->player;
        p->toggle_tech_info();
        QVERIFY(p->tech_overlay->isVisible());
        QWidget other;
        other.setGeometry(1200, 700, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        QTRY_VERIFY(!p->overlay->isVisible());
        QVERIFY(!p->is_app_active());
        QVERIFY(!p->tech_overlay->isVisible());  // the panel is kept on top: it would cover the other window
        // Even a direct request is refused while another window is active.
        p->show_controls();
        QVERIFY(!p->overlay->isVisible());
        // The pointer over the player must not bring the controls back either, and the 600 ms
        // cover two polls.
        QCursor::setPos(screen_rect_of(p).center());
        QTest::qWait(600);
        QVERIFY(!p->overlay->isVisible());

        host->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), host.get());
        QTRY_VERIFY(p->overlay->isVisible());
        QCOMPARE(p->overlay->geometry(), screen_rect_of(p->video_widget));
        // show_tech keeps the user's choice apart from whether the panel is visible, so the panel
        // can return on activation.
        QVERIFY(p->show_tech);
        QVERIFY(p->tech_overlay->isVisible());
    }

    void only_the_player_on_the_current_page_shows_controls() {
        // The rig's own player has to go, so that just the two players on the pages compete for
        // the controls.
        host.reset();
        QWidget window;
        window.setGeometry(100, 80, 800, 500);
        auto* column = new QVBoxLayout(&window);
        auto* pages = new QStackedWidget(&window);
        column->addWidget(pages);
        auto* vod = new Player();
        auto* live = new Player();
        // The stack takes ownership of both players, so they are deleted together with the window.
        pages->addWidget(vod);
        pages->addWidget(live);
        pages->setCurrentWidget(vod);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCursor::setPos(screen_rect_of(vod).center());
        QTRY_VERIFY(controls_shown(vod));
        QVERIFY(!live->overlay->isVisible());
        // A player on a page that is not current must refuse a direct request too.
        live->show_controls();
        QVERIFY(!live->overlay->isVisible());

        pages->setCurrentWidget(live);
        QTRY_VERIFY(!vod->overlay->isVisible());
        // Both pages fill the same area, so the same centre would be no movement at all. The
        // offset of 3 px gives the poll a change to see.
        QCursor::setPos(screen_rect_of(live).center() + QPoint(3, 3));
        QTRY_VERIFY(controls_shown(live));
        vod->show_controls();
        QVERIFY(!vod->overlay->isVisible());
    }

    void clicks_jump_on_the_seek_bar_data() {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("expected");
        QTest::newRow("left edge") << 600000 << 0.0 << 0;
        QTest::newRow("middle") << 600000 << 0.5 << 300000;
        QTest::newRow("quarter") << 600000 << 0.25 << 150000;
        // With the empty range 0 to 0 a click must still announce a move, and the value has to
        // stay 0.
        QTest::newRow("no media") << 0 << 0.5 << 0;
    }
    void clicks_jump_on_the_seek_bar() {
        QFETCH(int, maximum);
        QFETCH(double, fraction);
        QFETCH(int, expected);
        YouTubeSlider bar(Qt::Horizontal);
        bar.setRange(0, maximum);
        bar.resize(400, 24);
        QSignalSpy moved(&bar, &QSlider::sliderMoved);
        // On a bar 400 px wide a fraction of 0.25 becomes x 100, and 100 / 400 of 600000 is
        // 150000.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(400 * fraction), 12));
        QVERIFY(!moved.isEmpty());
        // The first announcement is the one that counts, since a click may cause more than one.
        QCOMPARE(moved.first().at(0).toInt(), expected);
        QCOMPARE(bar.value(), expected);
        // Other buttons do not jump.
        QSignalSpy moved_again(&bar, &QSlider::sliderMoved);
        QTest::mouseClick(&bar, Qt::RightButton, {}, QPoint(399, 12));
        QVERIFY(moved_again.isEmpty());
    }

    // Seeking may report the old position at once (the player follows position reports while the bar is not
    // held); the press must already hold the bar then, or the report pulls the handle away from the pointer.
    void a_press_holds_the_bar_before_the_jump_is_announced() {
        YouTubeSlider bar(Qt::Horizontal);
        bar.setRange(0, 600000);
        bar.resize(400, 24);
        // Plays the part of a player that answers a seek with its old position, here 3. If the bar
        // were not yet held when the move is announced, its value would fall back to 3.
        QObject::connect(&bar, &QSlider::sliderMoved, &bar, [&bar] {
            if (!bar.isSliderDown()) bar.setValue(3);
        });
        QSignalSpy pressed(&bar, &QSlider::sliderPressed);
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(200, 12));
        QVERIFY(bar.isSliderDown());
        QCOMPARE(pressed.count(), 1);
        // x 200 of 400 is half of 600000.
        QCOMPARE(bar.value(), 300000);
        // Dragging the held handle follows the pointer.
        QTest::mouseMove(&bar, QPoint(300, 12));
        // Checks the direction alone, not the exact value under the pointer.
        QVERIFY(bar.value() > 300000);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(300, 12));
        QVERIFY(!bar.isSliderDown());
    }

    void clicks_jump_on_the_volume_slider() {
        Player* p = host->player;
        BaseClickableSlider* vol = p->overlay->vol_slider;
        const int h = vol->height();
        // The slider must have its real height from the layout by now, because the expected values
        // below are computed from it.
        QVERIFY(h > 20);
        QCOMPARE(vol->value_at(QPoint(3, 0)), 100);
        QCOMPARE(vol->value_at(QPoint(3, h / 2)), 100 - (100 * (h / 2)) / h);
        // The last row is one pixel short of the full height, so the value need not reach 0. With
        // a height of 50 that row reads 100 - 98 = 2, and the limit is 100 / 50 + 1 = 3.
        QVERIFY(vol->value_at(QPoint(3, h - 1)) <= 100 / h + 1);
        // Truncation of the whole fraction: 100 - 100/3 = 66.67 reads 66.
        BaseClickableSlider third(Qt::Vertical);
        third.setRange(0, 100);
        third.resize(20, 300);
        QCOMPARE(third.value_at(QPoint(5, 100)), 66);
        // One pixel below the top is 100 - 100 / 300 = 99.67, which is cut to 99.
        QCOMPARE(third.value_at(QPoint(5, 1)), 99);

        QTest::mouseClick(vol, Qt::LeftButton, {}, QPoint(vol->width() / 2, 0));
        QCOMPARE(vol->value(), 100);
        QCOMPARE(p->volume_percent(), 100);
        QTest::mouseClick(vol, Qt::LeftButton, {}, QPoint(vol->width() / 2, h - 1));
        QVERIFY(p->volume_percent() <= 100 / h + 1);
    }

    void seek_bar_moves_seek_and_value_changes_do_not() {
        Player* p = host->player;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        // A position set before the media is seekable could be lost, so both conditions are waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->isSeekable() && p->media_player->duration() > 0, long_wait);
        // While paused the position stands still, so the exact comparisons below can hold.
        p->pause();
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PausedState);
        p->media_player->setPosition(5000);
        QTRY_COMPARE(p->media_player->position(), qint64(5000));
        QTest::qWait(400);
        QCOMPARE(p->media_player->position(), qint64(5000));
        // setValue() changes the bar without emitting sliderMoved. The player also moves the bar
        // when it follows playback, and a seek on each such change would disturb the playback it
        // reports.
        p->overlay->progress_slider->setValue(30000);
        QTest::qWait(200);
        QCOMPARE(p->media_player->position(), qint64(5000));
        // Emits what a user's drag would emit, which has to seek.
        emit p->overlay->progress_slider->sliderMoved(20000);
        QTRY_COMPARE(p->media_player->position(), qint64(20000));
    }

    void seek_bar_painting() {
        YouTubeSlider bar(Qt::Horizontal);
        bar.resize(200, 24);
        bar.setRange(0, 0);
        // Set by hand, so that the hover look does not depend on where the pointer is.
        bar.hovering = true;
        QImage img = render(&bar);
        // With an empty range neither progress nor handle may appear, even when hovered.
        for (int y = 0; y < 24; ++y) QCOMPARE(count_pixels(img, is_red, y), 0);

        bar.setRange(0, 1000);
        // 500 of 1000 on a bar 200 px wide ends the progress at x 100. The accepted 98 to 101 red
        // pixels leave room for soft ends.
        bar.setValue(500);
        bar.hovering = false;
        img = render(&bar);
        // 4 px bar on rows 10..13; progress up to half the width; no handle.
        QVERIFY(count_pixels(img, is_red, 11) >= 98 && count_pixels(img, is_red, 11) <= 101);
        QCOMPARE(count_pixels(img, is_red, 8), 0);
        QCOMPARE(count_pixels(img, is_red, 14), 0);

        bar.hovering = true;
        img = render(&bar);
        // 6 px on rows 9..14, and the handle reaches 8 px around the centre row.
        QVERIFY(count_pixels(img, is_red, 9) >= 98);
        QVERIFY(count_pixels(img, is_red, 14) >= 98);
        // This point is 5 px past the end of the progress, so only the handle can make it red. The
        // next one lies 7 px above the centre row 12, outside the bar's rows.
        QVERIFY(is_red(img.pixelColor(100 + 5, 12)));
        QVERIFY(is_red(img.pixelColor(100, 5)));

        bar.setValue(0);
        bar.hovering = false;
        // The buffer value is a percentage, not a position in the range: 100 out of 1000 would end
        // at x 20, far short of the x 190 sampled below.
        bar.setBufferValue(100);
        img = render(&bar);
        const QColor full = img.pixelColor(190, 11);
        bar.setBufferValue(0);
        img = render(&bar);
        const QColor track = img.pixelColor(190, 11);
        // The same pixel is compared with a full and an empty buffer, so the test asks for a
        // visible difference and not for exact colours.
        QVERIFY(full.red() > track.red() + 30);
        QCOMPARE(img.pixelColor(190, 5), QColor(Qt::black));
    }

    void the_spinner_turns_and_wraps() {
        LoadingOverlay spinner;
        QVERIFY(spinner.timer->isActive());
        QCOMPARE(spinner.timer->interval(), 30);
        QVERIFY(spinner.isHidden());
        // No event loop runs during the next lines, so the timer cannot add a step of its own.
        // Each step is 10 degrees: 340 becomes 350, and 360 is stored as 0.
        spinner.angle = 340;
        spinner.rotate();
        QCOMPARE(spinner.angle, 350);
        spinner.rotate();
        QCOMPARE(spinner.angle, 0);
        // Now the event loop runs, and the timer must turn the spinner without help.
        QTRY_VERIFY(spinner.angle > 0);
    }

    void the_spinner_shows_while_loading_and_never_while_paused() {
        Player* p = host->player;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        QTRY_VERIFY(!p->loading_overlay->isVisible());
        p->pause();
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PausedState);
        // Asks for the decision again while paused, as a later status report might, and the answer
        // must still be hidden.
        p->update_loading_visibility();
        QVERIFY(!p->loading_overlay->isVisible());
    }

    void subtitle_window_messages() {
        SubtitleLabel* label = host->player->subtitle_label;
        label->set_temporary_text(QStringLiteral("first"), 400);
        QVERIFY(label->isVisible());
        QTest::qWait(150);
        // The first message's 400 ms timer has about 250 ms left here and is not cancelled. It
        // therefore ends the second message long before its own 2000 ms, and the 1000 ms limit
        // below tells the two timers apart.
        label->set_temporary_text(QStringLiteral("second"), 2000);
        QCOMPARE(label->text(), QStringLiteral("second"));
        // An empty text from elsewhere does not hide a temporary message.
        label->setText(QString());
        QVERIFY(label->isVisible());
        // The first timer ends whichever message shows.
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 1000);
        // With the flag cleared, an empty text can hide the label in the usual way again.
        QVERIFY(!label->_is_temp);
        QVERIFY(label->text().isEmpty());
    }

    void screenshots_of_the_controls_and_the_panel() {
        Player* p = host->player;
        host->setGeometry(60, 60, 1100, 640);
        p->set_title(QStringLiteral("Test Pattern"));
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() > 1500, long_wait);
        // Longer than the whole case, so the controls cannot vanish between the check and the
        // capture.
        p->set_hide_delay_for_testing(60000);
        QCursor::setPos(screen_rect_of(p).center() + QPoint(0, 40));
        QTRY_VERIFY(controls_shown(p));
        QTest::qWait(300);
        QImage controls = screen_shot(p);
        // Proves that the video itself is in the capture and that the controls are not lying over
        // a black area.
        QVERIFY(has_test_pattern_colours(controls));
        QVERIFY(controls.save(QStringLiteral(VELTO_ARTIFACTS_DIR "/player_controls.png")));

        p->toggle_tech_info();
        // The panel's text is filled in some time after it opens, so the capture waits for it.
        QTRY_VERIFY(p->tech_overlay->label->text().contains(QStringLiteral("Buffer")));
        QTest::qWait(600);
        QVERIFY(screen_shot(p).save(QStringLiteral(VELTO_ARTIFACTS_DIR "/player_technical_panel.png")));
    }
};

VELTO_PLAYER_TEST_MAIN(TestPlayerOverlay)
#include "test_player_overlay.moc"
