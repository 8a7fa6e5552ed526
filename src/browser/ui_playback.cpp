#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "browser/detail_rules.h"
#include "browser/ui.h"
#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/resume_dialog.h"
#include "player/resume_store.h"
#include "shell/app_config.h"
#include "shell/log.h"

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

    // Unique: the live list's own setup may have made the same connection.
    connect(live_list_view, &QListView::clicked, this, &UI::on_live_item_click, Qt::UniqueConnection);
    // Whenever a player writes a position (it stopped or left an item, or the periodic save), the progress
    // bars follow.
    for (Player* player : {vod_player, live_player})
        connect(player, &Player::position_saved, this, &UI::refresh_ui_progress);
    position_save_timer = new QTimer(this);
    position_save_timer->setInterval(position_save_interval_ms);
    connect(position_save_timer, &QTimer::timeout, this, &UI::save_playing_positions);
    position_save_timer->start();
}

namespace {

// The position to start a movie or an episode at: the saved one if it is far enough in and the user wants it.
qint64 ask_resume_position(Player* player, const QString& sid, UI* window) {
    const qint64 saved = player->get_resume_position(sid);
    if (!resume_worth_asking(saved)) return 0;
    ResumeDialog dialog(saved, window);
    const bool resume = dialog.exec() == QDialog::Accepted;
    window->return_keyboard_after_dialog();
    return resume ? saved : 0;
}

}  // namespace

void UI::play_current_details() {
    // The record the page shows: after an episode or a step to the next poster, current_channel is another.
    const ChannelPtr item = detail_channel ? detail_channel : current_channel;
    if (!item) return;
    current_channel = item;
    launched_from_file = false;
    launched_from_series = false;

    if (item->stream_type() == QLatin1String("series_stub")) {
        if (!current_series_data.isEmpty()) {
            content_stack->setCurrentWidget(series_page);
            sidebar_frame->hide();
            focus_page(series_page);
        } else {
            show_toast(QStringLiteral("Still loading episodes, please wait..."));
        }
        return;
    }

    content_stack->setCurrentWidget(vod_player_page);
    set_fullscreen_mode(true);
    const QString sid = stream_key(*item);
    log_line(QStringLiteral("DEBUG: UI launching %1 with SID: %2").arg(item->name(), mask_credentials(sid)));
    const qint64 seek_to = ask_resume_position(vod_player, sid, this);
    if (!still_launching(item)) return;
    vod_player->set_title(item->name());
    vod_player->play(item->url(), sid, seek_to);
    vod_player->setFocus();
    add_to_recently_viewed(item);
}

bool UI::still_launching(const ChannelPtr& item) {
    // The resume question runs its own event loop: a reload that ended meanwhile showed the catalogue and
    // stopped the players. Playing then would be sound behind the grid, on a hidden player that has no keys.
    if (content_stack->currentWidget() == vod_player_page && current_channel == item &&
        top_stack->currentWidget() == main_app_container)
        return true;
    log_line(QStringLiteral("DEBUG: %1 not started: the window moved on while the resume question was open")
                 .arg(item->name()));
    if (content_stack->currentWidget() != vod_player_page) set_fullscreen_mode(false);
    return false;
}

void UI::on_episode_click(const QModelIndex& index) {
    const ChannelPtr episode = index.data(Qt::UserRole).value<ChannelPtr>();
    if (!episode) return;
    current_channel = episode;
    launched_from_file = false;
    // The row follows what plays (next and previous included), so Back returns the keyboard to it.
    if (index.model() == episode_view->model()) {
        episode_view->setCurrentIndex(index);
        episode_view->scrollTo(index);
    }

    mark_watched({detail_value_text(episode->stream_id()), current_series_id});
    episode_view->viewport()->update();
    grid_view->viewport()->update();

    launched_from_series = true;
    content_stack->setCurrentWidget(vod_player_page);
    set_fullscreen_mode(true);
    const QString sid = stream_key(*episode);
    log_line(QStringLiteral("DEBUG: UI launching episode %1 with SID: %2").arg(episode->name(), mask_credentials(sid)));
    const qint64 seek_to = ask_resume_position(vod_player, sid, this);
    if (!still_launching(episode)) return;
    vod_player->set_title(episode->name());
    vod_player->play(episode->url(), sid, seek_to);
    vod_player->setFocus();
    add_to_recently_viewed(episode);
}

void UI::on_live_item_click(const QModelIndex& index) {
    const ChannelPtr channel = index.data(Qt::UserRole).value<ChannelPtr>();
    if (!channel) return;
    // From the search results the channel plays on the live page, which is shown, so the person sees what
    // they started; the live list then holds the channels that match the search.
    if (content_stack->currentWidget() == search_results_page) switch_main_tab(QStringLiteral("live"), btn_live);
    current_channel = channel;

    follow_category_of(channel);
    launched_from_file = false;

    // The row of the channel in the live list follows, so next and previous start from what plays.
    if (const QAbstractItemModel* model = live_list_view->model()) {
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex row = model->index(i, 0);
            if (row.data(Qt::UserRole).value<ChannelPtr>() == channel) {
                live_list_view->setCurrentIndex(row);
                live_list_view->scrollTo(row);
                break;
            }
        }
    }

    live_player_info->setText(channel->name());
    live_player->set_title(channel->name());
    live_player->play(channel->url(), detail_value_text(channel->stream_id()));
    live_player->setFocus();
    add_to_recently_viewed(channel);
    live_player->overlay->top_bar_frame->hide();
    live_player->overlay->back_btn->hide();
}

void UI::handle_file_browse() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Video File"), QString(),
        QStringLiteral("Video Files (*.avi *.flv *.mkv *.mov *.mp4 *.mpeg *.webm *.m4v);;All Files (*)"));
    return_keyboard_after_dialog();
    if (path.isEmpty()) return;

    launched_from_file = true;
    launched_from_series = false;
    // The file is what plays now, and it is in no list: next and previous leave it playing rather than start
    // the poster after the last opened record.
    current_channel.reset();
    stop_and_back();

    top_stack->setCurrentWidget(main_app_container);
    nav_frame->show();
    body_frame->show();
    switch_main_tab(QStringLiteral("movies"), btn_movies);
    content_stack->setCurrentWidget(vod_player_page);

    vod_player->set_title(QFileInfo(path).fileName());
    vod_player->play(path);
    set_fullscreen_mode(true);
    vod_player->setFocus(Qt::OtherFocusReason);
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
        focus_page(home_page);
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
    focus_page(next);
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

    const QModelIndex target_index = model->index(target, 0);
    if (list == live_list_view) {
        on_live_item_click(target_index);
    } else if (list == episode_view) {
        on_episode_click(target_index);
    } else {
        const ChannelPtr item = target_index.data(Qt::UserRole).value<ChannelPtr>();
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
    QString failure;
    const std::optional<QByteArray> bytes = read_resume_bytes(path, &failure);
    if (!bytes) {
        log_line(QStringLiteral("DEBUG: Error loading resume data: %1").arg(failure));
        return;
    }
    if (bytes->isEmpty()) return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return;
    // Keys are looked up masked, as the players write them; an entry an earlier version wrote in clear
    // still counts, and a masked one written later wins.
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) resume_data.insert(mask_credentials(it.key()), it.value());
}

void UI::refresh_ui_progress() {
    load_resume_data();
    grid_view->viewport()->update();
    episode_view->viewport()->update();
}

void UI::stop_all_players() {
    if (vod_player != nullptr) vod_player->stop();
    if (live_player != nullptr) live_player->stop();
}

void UI::save_playing_positions() {
    for (Player* player : {vod_player, live_player}) {
        if (player != nullptr && player->media_player->playbackState() == QMediaPlayer::PlayingState)
            player->save_position();
    }
}

}  // namespace velto
