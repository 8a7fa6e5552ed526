/*
 * Judges video output from captures of the real screen, not from player state alone: saturated
 * pixels are counted inside rectangles taken from live widget geometry, and two later captures are
 * compared to prove motion. The window is opened once and the single test drives it, so playback
 * must be advancing before the first capture.
 */
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <QVideoWidget>
#include <memory>

#include "browser_fixture.h"
#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/window_shape.h"
#include "screen_support.h"

using namespace velto;
using namespace velto::testing;

// The main window as a person uses it: a movie from the home page's File tile, the picture as the screen
// shows it, with the controls up and after they hide.
class TestUiPicture : public QObject {
    Q_OBJECT

    LocalProvider provider;
    // Declared after the provider, so it is destroyed first even if cleanupTestCase never runs.
    std::unique_ptr<UI> ui;

private slots:
    void initTestCase() {
        prepare_app_paths();
        clear_stored_state();
        QVERIFY(
            serve_generated_catalogue(provider, {.live = 4, .movies = 12, .series = 2, .categories_per_section = 2}));
        QVERIFY(open_signed_in_window(ui, provider, WindowShow::MaximizedActive));
    }

    void cleanupTestCase() { ui.reset(); }

    void a_movie_from_the_file_tile_shows_its_picture() {
        const QString path = QStringLiteral(VELTO_MEDIA_DIR "/long.mp4");
        QVERIFY(QFile::exists(path));
        QVERIFY(pick_file_with_tile(*ui, path));
        Player* p = ui->vod_player;
        QTRY_COMPARE(ui->content_stack->currentWidget(), ui->vod_player_page);
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() > 1500, 30000);
        // Must outlast the 400 ms settling wait and the first capture, yet end well within the
        // 8000 ms allowed for hiding.
        p->set_hide_delay_for_testing(1500);

        // Controls up: a pointer movement over the video.
        const QRect picture = picture_rect(p->video_widget);
        xdotool({QStringLiteral("mousemove"), QString::number(picture.center().x()),
                 QString::number(picture.center().y())});
        ControlsOverlay* o = p->overlay.get();
        QTRY_VERIFY(o->isVisible() && o->bottom_frame->isVisible());
        QTest::qWait(400);
        const QImage shown = capture_screen();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.save(artifact_path(QStringLiteral("main_window_playing_controls.png"))));
        // The 10 px margins keep the edges of both bars out of the count, so the pixels counted
        // come from the area between them.
        const int top = o->mapToGlobal(o->top_bar_frame->geometry().bottomLeft()).y() + 10;
        const int bottom = o->bottom_frame->mapToGlobal(QPoint(0, 0)).y() - 10;
        const QRect between(picture.x() + 90, top, picture.width() - 180, bottom - top);
        QVERIFY2(saturated_pixels(shown, between) > 200, qPrintable(QString::number(saturated_pixels(shown, between))));

        // Controls hidden: the whole picture, moving.
        QTRY_VERIFY_WITH_TIMEOUT(o->bottom_frame->isHidden(), 8000);
        // isHidden() reports widget state; the wait gives the screen time to catch up.
        QTest::qWait(300);
        const QImage hidden = capture_screen();
        QVERIFY(hidden.save(artifact_path(QStringLiteral("main_window_playing_hidden.png"))));
        // For a picture with y 0 and height 1080, bottom() is 1079, so the band covers rows 969 to
        // 1068. It is counted separately because the whole-picture total could pass with this part
        // blank.
        const QRect bottom_band(picture.x(), picture.bottom() - 110, picture.width(), 100);
        QVERIFY2(saturated_pixels(hidden, picture) > 1000,
                 qPrintable(QString::number(saturated_pixels(hidden, picture))));
        QVERIFY2(saturated_pixels(hidden, bottom_band) > 100,
                 qPrintable(QString::number(saturated_pixels(hidden, bottom_band))));
        QTest::qWait(700);
        QVERIFY(changed_pixels(hidden, capture_screen(), picture) > 100);

        emit p->back_requested();
        QTRY_COMPARE(ui->content_stack->currentWidget(), ui->home_page);
    }
};

int main(int argc, char** argv) {
    velto::select_media_backend();
    QApplication app(argc, argv);
    // Created after the application, so destroyed before it.
    TestUiPicture tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "test_ui_picture.moc"
