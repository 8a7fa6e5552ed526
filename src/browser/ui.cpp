#include "browser/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "browser/credential_store.h"
#include "images/image_loader.h"
#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/technical_info_overlay.h"
#include "playlist/http_client.h"
#include "shell/log.h"

namespace velto {

UI::UI(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Velto TV (Premium Edition)"));
    resize(1280, 800);

    worker_signals = std::make_unique<WorkerSignals>();
    relay_ = std::make_shared<SignalRelay>(worker_signals.get());
    connect(worker_signals.get(), &WorkerSignals::finished, this, &UI::finish_load);
    connect(worker_signals.get(), &WorkerSignals::load_progress, this, &UI::show_load_progress);
    connect(worker_signals.get(), &WorkerSignals::series_finished, this, &UI::finish_series_load);
    connect(worker_signals.get(), &WorkerSignals::vod_info_finished, this, &UI::finish_vod_info_load);

    read_stored_settings();
    load_resume_data();
    image_loader = &ImageLoader::instance();

    auto* central = new QWidget(this);
    main_layout = new QVBoxLayout(central);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    top_stack = new QStackedWidget(central);
    main_layout->addWidget(top_stack);
    setCentralWidget(central);

    setup_login_page_ui();
    main_app_container = new QWidget(top_stack);
    setup_main_app_ui();
    top_stack->addWidget(login_page);
    top_stack->addWidget(main_app_container);
    top_stack->setCurrentIndex(0);

    connect(vod_player, &Player::closed, this, &UI::refresh_ui_progress);
    connect(live_player, &Player::closed, this, &UI::refresh_ui_progress);

    apply_dark_theme();
}

UI::~UI() {
    index_cancel_->store(true);
    // A loader still running must find the carrier closed before the carrier goes away.
    relay_->close();
    // Nothing will use what it loads: let it stop now rather than run on to the end.
    if (load_cancel_) load_cancel_->cancel();
}

void UI::read_stored_settings() {
    settings = std::make_unique<QSettings>(QStringLiteral("Velto TV"), QStringLiteral("Velto TV"));
    credential_store = std::make_unique<CredentialStore>();
    m3u_source_store = std::make_unique<CredentialStore>(QStringLiteral("Velto TV"), QStringLiteral("m3u_address"));
    if (settings->value(QStringLiteral("login_kind")).toString() == login_kind_m3u) login_kind = login_kind_m3u;

    _move_old_password();

    read_marked_lists();

    watched_episodes.clear();
    for (const QString& entry : settings->value(QStringLiteral("watched_episodes")).toStringList())
        watched_episodes.insert(entry);
}

void UI::closeEvent(QCloseEvent* event) {
    // Quitting is the most common way to stop watching: the positions of both players are kept.
    stop_all_players();
    QMainWindow::closeEvent(event);
}

// A window manager re-activates the main window by itself when a dialog closes; a bare X server leaves no
// window active, and the keys would go nowhere.
void UI::return_keyboard_after_dialog() {
    if (isVisible() && QApplication::activeWindow() != this) activateWindow();
}

void UI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && vod_player != nullptr && live_player != nullptr) {
        if (isMinimized()) {
            for (Player* player : {vod_player, live_player}) {
                player->overlay->hide();
                player->tech_overlay->hide();
            }
        } else if (isVisible() && content_stack != nullptr && top_stack->currentWidget() == main_app_container) {
            if (content_stack->currentWidget() == vod_player_page) vod_player->overlay->show();
            if (content_stack->currentWidget() == live_page) live_player->overlay->show();
        }
    }
    QMainWindow::changeEvent(event);
}

void UI::moveEvent(QMoveEvent* event) {
    if (content_stack != nullptr) {
        if (content_stack->currentWidget() == vod_player_page && vod_player != nullptr)
            vod_player->update_overlay_geometry();
        else if (content_stack->currentWidget() == live_page && live_player != nullptr)
            live_player->update_overlay_geometry();
    }
    QMainWindow::moveEvent(event);
}

void UI::resizeEvent(QResizeEvent* event) {
    if (content_stack != nullptr) {
        if (content_stack->currentWidget() == vod_player_page && vod_player != nullptr)
            vod_player->update_overlay_geometry();
        else if (content_stack->currentWidget() == live_page && live_player != nullptr)
            live_player->update_overlay_geometry();
    }
    QMainWindow::resizeEvent(event);
}

void UI::apply_dark_theme() {
    // The scroll bar rules keep every list and the search results dark: without them the bars come out in the
    // platform's light grey, or as bare outlines under a page sheet that clears backgrounds. The message box
    // and file dialog rules at the end give those dialogs a dark ground for the white text the rules above
    // give their fields, and room for their buttons' icons: on the platform's light grey the typed file name
    // was all but invisible and the headings were black bars.
    setStyleSheet(QStringLiteral(R"(
QMainWindow {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #110B1C, stop:1 #1A1231);
}
QFrame {
    background: transparent;
}
QFrame > QFrame {
    background: rgba(20, 15, 35, 180);
    border-right: 1px solid rgba(255, 255, 255, 10);
}
QFrame > QFrame:first-child {
    border-right: none;
    border-bottom: 1px solid rgba(255, 255, 255, 10);
}
QPushButton {
    background-color: #0078D7;
    color: white;
    border: none;
    border-radius: 5px;
    font-size: 14px;
    font-weight: bold;
}
QPushButton:hover {
    background-color: #0096FF;
}
QPushButton:pressed {
    background-color: #005A9E;
}
QLineEdit {
    background: rgba(255, 255, 255, 15);
    color: #FFFFFF;
    border: 1px solid rgba(255, 255, 255, 30);
    border-radius: 17px;
    padding: 5px 15px;
    font-size: 14px;
}
QListWidget#catList {
    background: transparent;
    color: #E0E0E0;
    border: none;
    outline: none;
}
QListWidget#catList::item {
    padding: 15px 20px;
    border-bottom: 1px solid rgba(255, 255, 255, 5);
    font-size: 14px;
}
QListWidget#catList::item:hover {
    background: rgba(255, 255, 255, 10);
}
QListWidget#catList::item:selected {
    background: rgba(226, 178, 45, 0.2);
    color: #E2B22D;
    border-left: 4px solid #E2B22D;
}
QListWidget#seasonList {
    background: transparent;
    color: #E0E0E0;
    border: none;
    outline: none;
}
QListWidget#seasonList::item {
    padding: 15px 20px;
    border-bottom: 1px solid rgba(255, 255, 255, 5);
    font-size: 16px;
    font-weight: bold;
}
QListWidget#seasonList::item:hover {
    background: rgba(255, 255, 255, 10);
}
QListWidget#seasonList::item:selected {
    background: rgba(226, 178, 45, 0.2);
    color: #E2B22D;
    border-left: 4px solid #E2B22D;
}
QListView {
    background: transparent;
    border: none;
    outline: none;
}
QScrollBar:vertical {
    background: transparent;
    border: none;
    width: 10px;
    margin: 0;
}
QScrollBar:horizontal {
    background: transparent;
    border: none;
    height: 10px;
    margin: 0;
}
QScrollBar::handle:vertical {
    background: rgba(255, 255, 255, 40);
    border-radius: 5px;
    min-height: 40px;
}
QScrollBar::handle:horizontal {
    background: rgba(255, 255, 255, 40);
    border-radius: 5px;
    min-width: 40px;
}
QScrollBar::handle:hover, QScrollBar::handle:pressed {
    background: #E2B22D;
}
QScrollBar::add-line, QScrollBar::sub-line {
    background: none;
    border: none;
    width: 0;
    height: 0;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}
QMessageBox, QFileDialog {
    background-color: #1A1231;
}
QMessageBox QLabel, QFileDialog QLabel {
    color: #E0E0E0;
}
QMessageBox QPushButton, QFileDialog QPushButton {
    min-width: 80px;
    padding: 6px 16px;
}
QFileDialog QAbstractItemView {
    background: #24183E;
    color: #E0E0E0;
    selection-background-color: rgba(226, 178, 45, 0.35);
    selection-color: #FFFFFF;
}
QFileDialog QHeaderView::section {
    background: #2D1435;
    color: #E0E0E0;
    border: none;
    padding: 4px 8px;
}
)"));
}

}  // namespace velto
