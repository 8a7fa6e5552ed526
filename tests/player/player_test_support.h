#pragma once

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVideoWidget>
#include <QWindow>
#include <memory>

#include "log_capture.h"
#include "player/controls_overlay.h"
#include "player/player.h"
#include "shell/app_config.h"
#include "shell/log.h"

namespace velto::testing {

inline QString media_path(const char* name) { return QStringLiteral(VELTO_MEDIA_DIR "/") + QLatin1String(name); }

// A window that hosts a player the way the main window does: a side strip of chrome beside it, and a
// full-screen switch that hides the chrome and shows the window full screen or maximised.
class HostWindow : public QWidget {
public:
    HostWindow() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        chrome = new QLabel(QStringLiteral("sidebar"), this);
        chrome->setFixedWidth(120);
        row->addWidget(chrome);
        player = new Player(this);
        row->addWidget(player, 1);
        QObject::connect(player, &Player::fullscreen_requested, this, [this](bool on) { set_fullscreen_mode(on); });
        QObject::connect(player, &Player::back_requested, this, [this] { ++back_count; });
        setGeometry(100, 80, 900, 560);
    }

    void set_fullscreen_mode(bool enabled) {
        ++fullscreen_calls;
        chrome->setVisible(!enabled);
        layout()->setContentsMargins(enabled ? QMargins() : QMargins(10, 10, 10, 10));
        if (enabled) {
            showFullScreen();
            // Without a window manager nobody resizes a full-screen window; do what one would.
            windowHandle()->setGeometry(screen()->geometry());
        } else {
            showNormal();
            setGeometry(100, 80, 900, 560);
        }
    }

    // Shows the window and makes it the active one (there is no window manager to do it).
    bool show_active() {
        show();
        if (!QTest::qWaitForWindowExposed(this)) return false;
        activateWindow();
        return QTest::qWaitFor([this] { return QApplication::activeWindow() == this; }, 10000);
    }

    QLabel* chrome = nullptr;
    Player* player = nullptr;
    int back_count = 0;
    int fullscreen_calls = 0;
};

// Per-run data directory and settings, so a run never touches the user's own.
inline bool prepare_test_environment(QTemporaryDir& data_dir) {
    QStandardPaths::setTestModeEnabled(true);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), data_dir.path());
    QString error;
    return load_app_config(env, &error);
}

inline void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the player tests share: a data directory of their own for the run, and per test function a console
// capture and a host window (with, where asked, a folder holding a copy of the test clip). A test class
// derives from it beside QObject and calls its steps from initTestCase, init and cleanup.
struct PlayerTestRig {
    QTemporaryDir data_dir;
    std::unique_ptr<QTemporaryDir> videos;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<HostWindow> host;

    // initTestCase: the run's data directory and settings.
    bool prepare_run() { return data_dir.isValid() && prepare_test_environment(data_dir); }

    // init: a fresh console capture and host window, placed at `geometry` when one is given, shown and active.
    bool open_host(const QRect& geometry = {}) {
        log = std::make_unique<LogCapture>();
        host = std::make_unique<HostWindow>();
        if (geometry.isValid()) host->setGeometry(geometry);
        return host->show_active();
    }

    // init, for tests of files beside a video: a folder of their own with the test clip as clip.mp4.
    bool copy_clip() {
        videos = std::make_unique<QTemporaryDir>();
        return videos->isValid() && QFile::copy(media_path("long.mp4"), videos->filePath(QStringLiteral("clip.mp4")));
    }

    // cleanup: the player stopped (which saves its position), then the window, the capture and the folder gone.
    void close_host() {
        if (host) host->player->stop();
        host.reset();
        log.reset();
        videos.reset();
    }
};

}  // namespace velto::testing

// The media back end is chosen before the application object exists, as the program does.
#define VELTO_PLAYER_TEST_MAIN(TestClass)        \
    int main(int argc, char** argv) {            \
        velto::select_media_backend();           \
        QApplication app(argc, argv);            \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestClass tc;                            \
        QTEST_SET_MAIN_SOURCE_PATH               \
        return QTest::qExec(&tc, argc, argv);    \
    }
