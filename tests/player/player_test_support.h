#pragma once

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMetaEnum>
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
#include "player/stream_recovery.h"
#include "playlist/channel.h"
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

// Where the engine stood, for the record of a failed test: a wait for playback that timed out says only
// that it timed out.
inline QString engine_state(const Player& p) {
    const QMediaPlayer& m = *p.media_player;
    const auto key = [](auto value) {
        return QString::fromLatin1(QMetaEnum::fromType<decltype(value)>().valueToKey(static_cast<int>(value)));
    };
    return QStringLiteral(
               "engine: %1, %2, error %3 '%4', position %5 of %6 ms, seekable %7, audio %8, "
               "recovery phase %9, source %10")
        .arg(key(m.playbackState()), key(m.mediaStatus()), key(m.error()), m.errorString())
        .arg(m.position())
        .arg(m.duration())
        .arg(m.isSeekable() ? QStringLiteral("yes") : QStringLiteral("no"),
             p.audio_attached() ? QStringLiteral("attached") : QStringLiteral("none"))
        .arg(key(p.recovery->phase()), mask_credentials(m.source().toString()));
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
        // The console lines are in the test's output already; the engine's state is not.
        if (host && QTest::currentTestFailed()) qWarning().noquote() << engine_state(*host->player);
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
