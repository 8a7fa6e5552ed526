#pragma once

#include <QApplication>
#include <QAudioOutput>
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

#include "player/controls_overlay.h"
#include "player/player.h"
#include "shell/app_config.h"
#include "log_capture.h"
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
