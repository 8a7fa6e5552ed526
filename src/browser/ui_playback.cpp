#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "browser/ui.h"
#include "player/player.h"
#include "shell/app_config.h"

namespace velto {

void UI::setup_player_page_ui() {
    auto* layout = new QVBoxLayout(vod_player_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    vod_player = new Player(vod_player_page);
    connect(vod_player, &Player::back_requested, this, &UI::stop_and_back);
    connect(vod_player, &Player::next_requested, this, [this] { navigate_items(1); });
    connect(vod_player, &Player::prev_requested, this, [this] { navigate_items(-1); });
    connect(vod_player, &Player::fullscreen_requested, this, &UI::set_fullscreen_mode);
    layout->addWidget(vod_player, 1);
}

void UI::handle_file_browse() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Video File"), QString(),
        QStringLiteral("Video Files (*.avi *.flv *.mkv *.mov *.mp4 *.mpeg *.webm *.m4v);;All Files (*)"));
    if (path.isEmpty()) return;

    launched_from_file = true;
    launched_from_series = false;
    stop_and_back();

    top_stack->setCurrentWidget(main_app_container);
    nav_frame->show();
    body_frame->show();
    switch_main_tab(QStringLiteral("movies"), btn_movies);
    content_stack->setCurrentWidget(vod_player_page);

    vod_player->set_title(QFileInfo(path).fileName());
    vod_player->play(path);
    set_fullscreen_mode(true);
}

void UI::set_fullscreen_mode(bool enabled) {
    QWidget* page = content_stack->currentWidget();
    if (enabled) {
        sidebar_frame->hide();
        nav_frame->hide();
        main_layout->setContentsMargins(0, 0, 0, 0);
        if (page == live_page) {
            live_channel_list_frame->hide();
            live_player_info->hide();
        }
        showFullScreen();
        return;
    }

    if (page == vod_player_page) {
        sidebar_frame->hide();
        nav_frame->hide();
        main_layout->setContentsMargins(0, 0, 0, 0);
    } else {
        sidebar_frame->setVisible(page == live_page || page == grid_page);
        nav_frame->show();
        if (page == live_page) {
            live_channel_list_frame->show();
            live_player_info->show();
        }
        main_layout->setContentsMargins(10, 10, 10, 10);
    }
    showMaximized();
    update();
}

void UI::stop_and_back() {
    set_fullscreen_mode(false);
    vod_player->stop();

    if (launched_from_file) {
        content_stack->setCurrentWidget(home_page);
        sidebar_frame->hide();
        return;
    }

    QWidget* page = content_stack->currentWidget();
    QWidget* next = nullptr;
    if (page == vod_player_page) {
        next = launched_from_series ? series_page : detail_page;
    } else if (page == detail_page) {
        next = current_view_type == QLatin1String("home") ? home_page : grid_page;
    } else if (page == series_page) {
        next = detail_page;
    } else if (current_view_type == QLatin1String("home")) {
        next = home_page;
    } else if (current_view_type == QLatin1String("live")) {
        next = live_page;
    } else {
        next = grid_page;
    }
    content_stack->setCurrentWidget(next);
    sidebar_frame->setVisible(next == grid_page || next == live_page);
}

void UI::navigate_items(int direction) {
    QWidget* page = content_stack->currentWidget();
    QListView* list = nullptr;
    if (page == live_page)
        list = live_list_view;
    else if (page == vod_player_page)
        list = launched_from_series ? episode_view : grid_view;
    if (list == nullptr || list->model() == nullptr || !current_channel) return;

    const QAbstractItemModel* model = list->model();
    int row = -1;
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data(Qt::UserRole).value<ChannelPtr>() == current_channel) {
            row = i;
            break;
        }
    }
    if (row < 0) return;
    const int target = row + direction;
    if (target < 0 || target >= model->rowCount()) return;

    // Stepping through live channels and episodes goes through their launches, which arrive with the
    // live list and the series page; the poster grid steps here.
    if (list == grid_view) {
        const ChannelPtr item = model->index(target, 0).data(Qt::UserRole).value<ChannelPtr>();
        if (!item) return;
        current_channel = item;
        vod_player->set_title(item->name());
        vod_player->play(item->url());
    }
}

void UI::load_resume_data() {
    resume_data = QJsonObject();
    const QString path = RESUME_FILE();
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.exists() || file.size() == 0 || !file.open(QIODevice::ReadOnly)) return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) resume_data = document.object();
}

void UI::refresh_ui_progress() {
    load_resume_data();
    grid_view->viewport()->update();
    episode_view->viewport()->update();
}

}  // namespace velto
