/*
 * Shows a series as a list of seasons beside the episodes of the chosen one, and keeps the record
 * of watched episodes. A loader fetches the seasons and posts them through a relay together with
 * the number of the request; the finishing step checks that number, stores the seasons in
 * current_series_data and picks the first season, which fills the episode list from that same
 * store. The page's widgets must exist before an answer is taken in. Marking episodes as watched
 * is separate from this path and merges with what the settings already hold.
 */
#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <exception>

#include "browser/catalogue_items.h"
#include "browser/detail_rules.h"
#include "browser/episode_delegate.h"
#include "browser/focus_honest_view.h"
#include "browser/keyboard_open.h"
#include "browser/ui.h"
#include "player/elided_label.h"
#include "player/text_cut.h"
#include "shell/log.h"

namespace velto {

// Lays out a 60-pixel bar above two columns: seasons at a fixed 250 pixels, episodes in the
// remaining width. Both lists start empty; on_season_click() gives the episode view its model.
void UI::setup_series_summary_page_ui() {
    auto* layout = new QVBoxLayout(series_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top_bar = new QFrame(series_page);
    top_bar->setFixedHeight(60);
    auto* top_layout = new QHBoxLayout(top_bar);
    series_back_btn = new QPushButton(QStringLiteral("← Back"), top_bar);
    series_back_btn->setFixedSize(80, 35);
    series_back_btn->setCursor(Qt::PointingHandCursor);
    series_back_btn->setAccessibleName(QStringLiteral("Back"));
    connect(series_back_btn, &QPushButton::clicked, this, &UI::stop_and_back);
    top_layout->addWidget(series_back_btn);
    series_title_lbl = new ElidedLabel(QStringLiteral("Series Name"), top_bar);
    QFont title_font(QStringLiteral("Segoe UI"), 16);
    title_font.setBold(true);
    series_title_lbl->setFont(title_font);
    series_title_lbl->setStyleSheet(QStringLiteral("color: white;"));
    series_title_lbl->setAlignment(Qt::AlignCenter);
    top_layout->addWidget(series_title_lbl, 1);
    layout->addWidget(top_bar);

    // Has no parent yet; addLayout() at the end of the method gives it to the page's layout.
    auto* content = new QHBoxLayout();
    auto* season_frame = new QFrame(series_page);
    season_frame->setFixedWidth(250);
    season_frame->setStyleSheet(QStringLiteral("border-right: 1px solid rgba(255, 255, 255, 10);"));
    auto* season_layout = new QVBoxLayout(season_frame);
    season_layout->setContentsMargins(0, 0, 0, 0);
    season_list = new ListWidget(season_frame);
    season_list->setObjectName(QStringLiteral("seasonList"));
    // The theme's row font ("::item") is not applied to item views by Qt 6.4's style sheets; the list's own
    // font gives its rows the 16 px bold text.
    QFont season_font = season_list->font();
    season_font.setPixelSize(16);
    season_font.setBold(true);
    season_list->setFont(season_font);
    season_list->setAccessibleName(QStringLiteral("Seasons"));
    connect(season_list, &QListWidget::itemClicked, this, &UI::on_season_click);
    // The keyboard helper passes a model index, while on_season_click() takes a list item, so the
    // row is turned into its item first.
    open_on_enter(season_list, [this](const QModelIndex& index) { on_season_click(season_list->item(index.row())); });
    season_layout->addWidget(season_list);
    content->addWidget(season_frame);

    auto* episode_frame = new QFrame(series_page);
    auto* episode_layout = new QVBoxLayout(episode_frame);
    episode_layout->setContentsMargins(20, 20, 20, 20);
    episode_view = new ListView(episode_frame);
    episode_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    episode_view->setSpacing(10);
    // Otherwise a double click on an editable item would open a text editor in the list.
    episode_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    episode_view->setAccessibleName(QStringLiteral("Episodes"));
    episode_view->setItemDelegate(new EpisodeDelegate(episode_view, watched_episodes, resume_data));
    connect(episode_view, &QListView::clicked, this, &UI::on_episode_click);
    open_on_enter(episode_view, [this](const QModelIndex& index) { on_episode_click(index); });
    episode_layout->addWidget(episode_view);
    content->addWidget(episode_frame, 1);
    layout->addLayout(content, 1);
}

// Touches no widget and reports through the relay alone, on failure as well as on success. The
// request number is passed back unchanged, which is how finish_series_load() recognises the
// opening that asked.
void UI::_parse_thread_series_info(const std::shared_ptr<SignalRelay>& relay, const QString& server,
                                   const QString& username, const QString& password, const QString& series_id,
                                   const QString& series_name, quint64 request) {
    log_line(QStringLiteral("DEBUG: Starting thread for series %1 (ID: %2)").arg(series_name, series_id));
    SeasonList seasons;
    QJsonObject info;
    try {
        std::tie(seasons, info) = parse_series_info(server, username, password, series_id);
        log_line(QStringLiteral("DEBUG: parse_series_info finished for %1. seasons: %2")
                     .arg(series_name, QString::number(seasons.size())));
    } catch (const std::exception& e) {
        log_line(QStringLiteral("DEBUG: THREAD CRASH for series %1: %2").arg(series_name, QString::fromUtf8(e.what())));
        // A failure is reported as an empty result, so the person gets the "No episodes found"
        // warning instead of a page that waits for good.
        seasons.clear();
        info = QJsonObject();
    } catch (...) {
        // Catches what is not derived from std::exception; any exception that escapes a thread's
        // function ends the whole program.
        log_line(QStringLiteral("DEBUG: THREAD CRASH for series %1: unknown failure").arg(series_name));
        seasons.clear();
        info = QJsonObject();
    }
    // The lambda refers to this method's own variables, so it must not be run after the method has
    // returned.
    relay->post(
        [&](WorkerSignals& carrier) { emit carrier.series_finished(seasons, series_name, info, series_id, request); });
}

void UI::finish_series_load(const SeasonList& seasons, const QString& series_name, const QJsonObject& series_info,
                            const QString& series_id, quint64 request) {
    log_line(QStringLiteral("DEBUG: finish_series_load entered for %1. seasons: %2")
                 .arg(series_name, QString::number(seasons.size())));
    // Only the answer to the latest opening of the open series may fill the pages: a late answer of another
    // series is dropped, so is the same series' answer to an earlier opening (it may come last, or fail), and
    // any answer once the person has left the series' pages. The opening's number tells them apart, not the id:
    // the entry writes it as the server did ("7.0", "1e3"), which need not read as the number does (7, 1000).
    const bool series_open = detail_channel && detail_channel->stream_type() == QLatin1String("series_stub");
    const bool on_its_pages =
        content_stack->currentWidget() == detail_page || content_stack->currentWidget() == series_page;
    // With detail_request at 5, an answer numbered 4 stops here, before any label, list or stored
    // season is changed.
    if (!series_open || request != detail_request || !on_its_pages) {
        log_line(QStringLiteral("DEBUG: Dropped the seasons of %1 (ID: %2), which is no longer open")
                     .arg(series_name, series_id));
        return;
    }

    series_title_lbl->setText(series_name);
    // Has to be stored before a season is picked below, because on_season_click() looks the
    // episodes up here and not in the argument.
    current_series_data = seasons;
    update_detail_metadata(series_info.toVariantMap(), detail_channel);
    // Lets the new details be painted before the lists are filled or the warning blocks. User
    // input stays queued meanwhile, so a click cannot leave the page or open another series
    // halfway through this method.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    content_stack->repaint();

    // Cleared before the test for an empty answer, so that the previous series' seasons do not
    // remain behind the warning.
    season_list->clear();
    if (seasons.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Warning"), QStringLiteral("No episodes found for this series."));
        return_keyboard_after_dialog();
        return;
    }
    sidebar_frame->hide();

    QStringList names;
    names.reserve(seasons.size());
    for (const auto& season : seasons) names.append(season.first);
    for (const QString& name : order_season_names(names)) {
        // Giving the list as parent appends the row and makes the list its owner. The text may be
        // cut for display, so the full name goes into the row's data: the lookup compares full
        // names, and a cut one would find no episodes.
        auto* row = new QListWidgetItem(cut_for_display(name, line_text_limit), season_list);
        row->setData(Qt::UserRole, name);
    }
    if (season_list->count() > 0) {
        season_list->setCurrentRow(0);
        // Called directly because setCurrentRow() moves the selection without emitting
        // itemClicked, which would leave the episode list unfilled.
        on_season_click(season_list->item(0));
    }
}

// Finds the season by its full name and gives the episode view a new model. If two seasons share a
// name the first is shown; a name that is not found gives an empty list.
void UI::on_season_click(QListWidgetItem* item) {
    if (item == nullptr) return;
    const QString name = item->data(Qt::UserRole).toString();
    ChannelList episodes;
    for (const auto& season : current_series_data) {
        if (season.first == name) {
            episodes = season.second;
            break;
        }
    }
    // Both are fetched before setModel(), which puts a new model and a new selection model in
    // their place and deletes neither. Without the clean-up below, each season picked would leave
    // a pair behind.
    QAbstractItemModel* old_model = episode_view->model();
    QItemSelectionModel* old_selection = episode_view->selectionModel();
    episode_view->setModel(make_record_model(episodes, false, episode_view,
                                             [this](const Channel& record) { return row_description(record); }));
    // Null at the first pick, when the view has no model yet. Deletion waits for the event loop,
    // so nothing still working with the old model in this call chain loses it.
    if (old_model != nullptr) old_model->deleteLater();
    if (old_selection != nullptr) old_selection->deleteLater();
}

// Adds ids to the watched set and stores the whole set if one of them was new.
void UI::mark_watched(const QStringList& ids) {
    // Entries another running copy stored since are kept (nothing removes entries).
    settings->sync();
    // What the settings hold goes into the set in memory first, as the list written below replaces
    // the stored one entirely.
    for (const QString& entry : settings->value(QStringLiteral("watched_episodes")).toStringList())
        watched_episodes.insert(entry);
    bool added = false;
    for (const QString& id : ids) {
        // Tested against the growing set, so repeats within the call drop out too: with "a" known,
        // the ids "a", "", "b", "b" add just "b".
        if (id.isEmpty() || watched_episodes.contains(id)) continue;
        watched_episodes.insert(id);
        added = true;
    }
    // Entries merged from the settings do not count as added: they are stored already, so nothing
    // needs writing.
    if (!added) return;
    QStringList stored(watched_episodes.cbegin(), watched_episodes.cend());
    // Sorted so that the stored list does not depend on the order in which the set yields its
    // entries.
    stored.sort();
    settings->setValue(QStringLiteral("watched_episodes"), stored);
    write_settings();
}

}  // namespace velto
