/*
 * Fills the poster grid, the live channel list and the category list from the loaded catalogue. A
 * category click stores its key in current_category, and filter_channels then selects the matching
 * records and hands the view a fresh model. Counting and filtering go through catalogue_index when
 * it was built from the present channels; otherwise they walk channels directly.
 * ensure_catalogue_index starts that build on a pool thread and takes the result back on the
 * application's thread, where it is checked against channels again before it is installed.
 */
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QVBoxLayout>

#include "browser/catalogue_index.h"
#include "browser/catalogue_items.h"
#include "browser/catalogue_view.h"
#include "browser/focus_honest_view.h"
#include "browser/keyboard_open.h"
#include "browser/live_channel_delegate.h"
#include "browser/poster_delegate.h"
#include "browser/ui.h"
#include "player/elided_label.h"
#include "player/player.h"
#include "player/text_cut.h"

namespace velto {

// Builds the page for every section but live. Both a click and the Enter key end in
// on_grid_item_click, so a poster opens the same way from mouse and keyboard.
void UI::setup_grid_page_ui() {
    auto* layout = new QVBoxLayout(grid_page);
    layout->setContentsMargins(20, 20, 20, 20);

    grid_title = new ElidedLabel(QStringLiteral("All"), grid_page);
    QFont title_font(QStringLiteral("Segoe UI"), 18);
    title_font.setBold(true);
    grid_title->setFont(title_font);
    grid_title->setStyleSheet(QStringLiteral("color: white; margin-bottom: 15px;"));
    layout->addWidget(grid_title);

    grid_view = new ListView(grid_page);
    grid_view->setViewMode(QListView::IconMode);
    grid_view->setResizeMode(QListView::Adjust);
    grid_view->setWordWrap(true);
    grid_view->setSpacing(15);
    grid_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_view->setItemDelegate(new PosterDelegate(grid_view, favorites, watched_episodes, resume_data));
    grid_view->setAccessibleName(QStringLiteral("Posters"));
    // Without tracking, Qt sends mouse moves only while a button is held, so hovering would go
    // unnoticed.
    grid_view->setMouseTracking(true);
    connect(grid_view, &QListView::clicked, this, &UI::on_grid_item_click);
    open_on_enter(grid_view, [this](const QModelIndex& index) { on_grid_item_click(index); });
    grid_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_view, &QWidget::customContextMenuRequested, this, &UI::show_context_menu);
    layout->addWidget(grid_view, 1);
}

// Builds two columns without a gap: a channel list fixed at 350 pixels, and a player frame whose
// stretch of 1 takes all remaining width.
void UI::setup_live_page_ui() {
    auto* layout = new QHBoxLayout(live_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    live_channel_list_frame = new QFrame(live_page);
    live_channel_list_frame->setFixedWidth(350);
    live_channel_list_frame->setStyleSheet(QStringLiteral("border-right: 1px solid rgba(255, 255, 255, 10);"));
    auto* list_layout = new QVBoxLayout(live_channel_list_frame);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    live_list_view = new ListView(live_channel_list_frame);
    live_list_view->setViewMode(QListView::ListMode);
    live_list_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    live_list_view->setItemDelegate(new LiveChannelDelegate(live_list_view, favorites));
    live_list_view->setAccessibleName(QStringLiteral("Live channels"));
    live_list_view->setMouseTracking(true);
    connect(live_list_view, &QListView::clicked, this, &UI::on_live_item_click);
    open_on_enter(live_list_view, [this](const QModelIndex& index) { on_live_item_click(index); });
    live_list_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(live_list_view, &QWidget::customContextMenuRequested, this, &UI::show_context_menu);
    list_layout->addWidget(live_list_view);
    layout->addWidget(live_channel_list_frame);

    auto* player_frame = new QFrame(live_page);
    auto* player_layout = new QVBoxLayout(player_frame);
    player_layout->setContentsMargins(0, 0, 0, 0);
    player_layout->setSpacing(0);

    live_player = new Player(player_frame);
    // Channels end only when their connection does: an end of media here is always a drop to recover.
    live_player->set_live_player(true);
    connect(live_player, &Player::back_requested, this, &UI::stop_and_back);
    // Next and previous are steps of +1 and -1 handed to navigate_items.
    connect(live_player, &Player::next_requested, this, [this] { navigate_items(1); });
    connect(live_player, &Player::prev_requested, this, [this] { navigate_items(-1); });
    connect(live_player, &Player::fullscreen_requested, this, &UI::set_fullscreen_mode);
    player_layout->addWidget(live_player, 1);

    live_player_info = new ElidedLabel(QStringLiteral("Select a Channel"), player_frame);
    live_player_info->setFixedHeight(50);
    QFont info_font(QStringLiteral("Segoe UI"), 14);
    info_font.setBold(true);
    live_player_info->setFont(info_font);
    // White, as every other text on the dark pages: the label's own black background would hide the default text.
    live_player_info->setStyleSheet(QStringLiteral("color: white; padding-left: 15px; background: #000;"));
    player_layout->addWidget(live_player_info);

    layout->addWidget(player_frame, 1);
}

// Rebuilds the rows with new counts. With preserve_current the user's category stays selected;
// without it the section starts again at "All", grid title included.
void UI::update_category_list(bool preserve_current) {
    const QString target = preserve_current ? current_category : QStringLiteral("All");
    ensure_catalogue_index();
    // Holds pointers to the two members, not copies, so it must not outlive this call.
    const MarkedItems marked{&favorites, &recently_viewed};
    const CatalogueIndex* index = ready_catalogue_index();
    // Both branches take the same view type and marks; the second is the slower walk used while no
    // index matches channels.
    const CategoryCounts counts = index != nullptr ? index->count_categories(current_view_type, marked)
                                                   : count_categories(channels, current_view_type, marked);

    cat_list->clear();
    // A list of another section starts at its top: clearing keeps the old scroll offset, which would hide the
    // Favorites and Recently Viewed rows above "All".
    if (!preserve_current) cat_list->scrollToTop();
    // `icon` leads the shown text only: a screen reader would read it out ("white medium star").
    auto add_row = [this](const QString& icon, const QString& text, const QString& key) {
        // Giving the list as parent appends the row at once, so the order of the add_row calls is
        // the order on screen.
        auto* row = new QListWidgetItem(icon.isEmpty() ? text : icon + QLatin1Char(' ') + text, cat_list);
        row->setData(Qt::UserRole, key);
        row->setData(Qt::AccessibleTextRole, text);
    };
    add_row(QStringLiteral("⭐"), QStringLiteral("Favorites (%1)").arg(counts.favorites), QStringLiteral("Favorites"));
    add_row(QStringLiteral("🕒"), QStringLiteral("Recently Viewed (%1)").arg(counts.recently_viewed),
            QStringLiteral("Recently Viewed"));
    add_row(QString(), QStringLiteral("All (%1)").arg(counts.total), QStringLiteral("All"));
    // The shown name may be cut, but the key is the full group name, so two long names that look
    // alike still filter separately.
    for (const auto& [group, count] : counts.groups)
        add_row(QString(),
                QStringLiteral("%1 (%2)").arg(cut_for_display(group, line_text_limit), QString::number(count)), group);

    int selected = 0;
    // Rows are matched by key, because the shown text also carries an icon and a count. The search
    // stops at the first match, so the fixed rows at the top win over a group of the same name.
    for (int i = 0; i < cat_list->count(); ++i) {
        if (cat_list->item(i)->data(Qt::UserRole).toString() == target) {
            selected = i;
            break;
        }
    }
    if (cat_list->count() > 0) cat_list->setCurrentRow(selected);

    current_category = target;
    if (!preserve_current) {
        grid_title->setText(QStringLiteral("All"));
        grid_title->setAccessibleName(grid_title->text());
    }
}

// Moves the current category to the group of an opened record. Favorites and Recently Viewed are
// left alone, since they gather records from many groups and the user would lose the list they
// came from. The pointer is dereferenced unchecked, so callers must pass a record.
void UI::follow_category_of(const ChannelPtr& channel) {
    const QString group = channel->group();
    if (current_category == QLatin1String("Favorites") || current_category == QLatin1String("Recently Viewed") ||
        group.isEmpty())
        return;
    current_category = group;
    for (int i = 0; i < cat_list->count(); ++i) {
        if (cat_list->item(i)->data(Qt::UserRole).toString() == group) {
            cat_list->setCurrentRow(i);
            break;
        }
    }
}

void UI::on_category_click(QListWidgetItem* item) {
    if (item == nullptr) return;
    current_category = item->data(Qt::UserRole).toString();
    // The title shows the row's icon; its accessible name is the row's name without it.
    const auto without_count = [](const QString& text) {
        const qsizetype cut = text.indexOf(QStringLiteral(" ("));
        return cut < 0 ? text : text.left(cut);
    };
    // The title belongs to the grid page, so the live section leaves it untouched.
    if (current_view_type != QLatin1String("live")) {
        grid_title->setText(without_count(item->text()));
        grid_title->setAccessibleName(without_count(item->data(Qt::AccessibleTextRole).toString()));
    }
    filter_channels();
}

// Applies section, category and search text together. It reads all three from members, so a caller
// sets them first and then calls this.
void UI::filter_channels() {
    ensure_catalogue_index();
    const MarkedItems marked{&favorites, &recently_viewed};
    const CatalogueIndex* index = ready_catalogue_index();
    const ChannelList shown =
        index != nullptr ? index->filter(current_view_type, current_category, search_text, marked)
                         : filter_catalogue(channels, current_view_type, current_category, search_text, marked);
    show_records(current_view_type == QLatin1String("live") ? live_list_view : grid_view, shown);
}

// Gives the view a new model instead of editing the old one. The old pointers are read before
// setModel, because afterwards the view returns the new model and the new selection model.
void UI::show_records(QListView* target, const ChannelList& shown) {
    QAbstractItemModel* old_model = target->model();
    QItemSelectionModel* old_selection = target->selectionModel();
    target->setModel(make_record_model(shown, target == grid_view, target,
                                       [this](const Channel& record) { return row_description(record); }));
    // A view owns neither its former model nor its former selection model, so both would pile up
    // with each filtering. deleteLater waits for the event loop, in case a signal from one of them
    // is still being handled.
    if (old_model != nullptr) old_model->deleteLater();
    if (old_selection != nullptr) old_selection->deleteLater();
}

void UI::on_grid_item_click(const QModelIndex& index) {
    // The record is held by value, so it stays alive even if the model is replaced while the
    // details open. An invalid index yields a null pointer and ends here.
    const ChannelPtr channel = index.data(Qt::UserRole).value<ChannelPtr>();
    if (!channel) return;
    handle_detail_view(channel);
}

// Returns the index only if it was built from the present channels, else null. The pointer is
// borrowed: it lasts until catalogue_index is reset or replaced, so fetch it anew for each use.
const CatalogueIndex* UI::ready_catalogue_index() const {
    return catalogue_index && catalogue_index->built_from(channels) ? catalogue_index.get() : nullptr;
}

// Cheap to call before every count or filter: it returns at once when a matching index exists or
// its build is already running.
void UI::ensure_catalogue_index() {
    if (ready_catalogue_index() != nullptr) return;
    catalogue_index.reset();  // an older load's index would keep that whole catalogue alive
    if (channels.isEmpty() || index_building_for_ == channels.constData()) return;
    // Built off the GUI thread: on a catalogue of half a million records it takes longer than a frame. Until
    // it is there, filtering walks the catalogue, with the same results.
    index_building_for_ = channels.constData();
    // The worker carries this guarded pointer but does not look through it; it is tested later, on
    // the application's thread, where a destroyed window reads as null.
    QPointer<UI> window(this);
    // The captured copy keeps the records alive during the build, even if channels is replaced
    // meanwhile. The cancel flag is shared for the same reason: the task may outlast the window.
    QThreadPool::globalInstance()->start([window, list = channels, cancel = index_cancel_] {
        auto index = std::make_shared<const CatalogueIndex>(list, cancel.get());
        if (cancel->load()) return;
        // Posted to the application object rather than the window, which may be gone by now.
        // Queuing moves the assignment to the application's thread, so catalogue_index is not
        // written from the pool.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, index, built_for = list.constData()] {
                if (!window) return;
                // If list A is replaced by B during its build and B's build has begun, A's answer
                // leaves B's marker in place, and the next check refuses A's index.
                if (window->index_building_for_ == built_for) window->index_building_for_ = nullptr;
                if (index->built_from(window->channels)) window->catalogue_index = index;
            },
            Qt::QueuedConnection);
    });
}

// Builds in the calling thread, so the index is in place when this returns, with no event loop
// needed.
void UI::build_catalogue_index_now_for_testing() {
    catalogue_index = std::make_shared<const CatalogueIndex>(channels);
    index_building_for_ = nullptr;
}

}  // namespace velto
