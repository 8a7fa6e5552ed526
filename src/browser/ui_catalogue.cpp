#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "browser/catalogue_view.h"
#include "browser/ui.h"
#include "player/player.h"

namespace velto {

void UI::setup_grid_page_ui() {
    auto* layout = new QVBoxLayout(grid_page);
    layout->setContentsMargins(20, 20, 20, 20);

    grid_title = new QLabel(QStringLiteral("All"), grid_page);
    QFont title_font(QStringLiteral("Segoe UI"), 18);
    title_font.setBold(true);
    grid_title->setFont(title_font);
    grid_title->setStyleSheet(QStringLiteral("color: white; margin-bottom: 15px;"));
    layout->addWidget(grid_title);

    grid_view = new QListView(grid_page);
    grid_view->setViewMode(QListView::IconMode);
    grid_view->setResizeMode(QListView::Adjust);
    grid_view->setWordWrap(true);
    grid_view->setSpacing(15);
    grid_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_view->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grid_view, 1);
}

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
    live_list_view = new QListView(live_channel_list_frame);
    live_list_view->setViewMode(QListView::ListMode);
    live_list_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    live_list_view->setContextMenuPolicy(Qt::CustomContextMenu);
    list_layout->addWidget(live_list_view);
    layout->addWidget(live_channel_list_frame);

    auto* player_frame = new QFrame(live_page);
    auto* player_layout = new QVBoxLayout(player_frame);
    player_layout->setContentsMargins(0, 0, 0, 0);
    player_layout->setSpacing(0);

    live_player = new Player(player_frame);
    connect(live_player, &Player::back_requested, this, &UI::stop_and_back);
    connect(live_player, &Player::next_requested, this, [this] { navigate_items(1); });
    connect(live_player, &Player::prev_requested, this, [this] { navigate_items(-1); });
    connect(live_player, &Player::fullscreen_requested, this, &UI::set_fullscreen_mode);
    player_layout->addWidget(live_player, 1);

    live_player_info = new QLabel(QStringLiteral("Select a Channel"), player_frame);
    live_player_info->setFixedHeight(50);
    QFont info_font(QStringLiteral("Segoe UI"), 14);
    info_font.setBold(true);
    live_player_info->setFont(info_font);
    live_player_info->setStyleSheet(QStringLiteral("padding-left: 15px; background: #000;"));
    player_layout->addWidget(live_player_info);

    layout->addWidget(player_frame, 1);
}

void UI::update_category_list(bool preserve_current) {
    const QString target = preserve_current ? current_category : QStringLiteral("All");
    const CategoryCounts counts = count_categories(channels, current_view_type, {&favorites, &recently_viewed});

    cat_list->clear();
    auto add_row = [this](const QString& text, const QString& key) {
        auto* row = new QListWidgetItem(text, cat_list);
        row->setData(Qt::UserRole, key);
    };
    add_row(QStringLiteral("⭐ Favorites (%1)").arg(counts.favorites), QStringLiteral("Favorites"));
    add_row(QStringLiteral("🕒 Recently Viewed (%1)").arg(counts.recently_viewed), QStringLiteral("Recently Viewed"));
    add_row(QStringLiteral("All (%1)").arg(counts.total), QStringLiteral("All"));
    for (const auto& [group, count] : counts.groups) add_row(QStringLiteral("%1 (%2)").arg(group).arg(count), group);

    int selected = 0;
    for (int i = 0; i < cat_list->count(); ++i) {
        if (cat_list->item(i)->data(Qt::UserRole).toString() == target) {
            selected = i;
            break;
        }
    }
    if (cat_list->count() > 0) cat_list->setCurrentRow(selected);

    current_category = target;
    if (!preserve_current) grid_title->setText(QStringLiteral("All"));
}

void UI::on_category_click(QListWidgetItem* item) {
    if (item == nullptr) return;
    current_category = item->data(Qt::UserRole).toString();
    const QString text = item->text();
    const qsizetype cut = text.indexOf(QStringLiteral(" ("));
    const QString name = cut < 0 ? text : text.left(cut);
    if (current_view_type != QLatin1String("live")) grid_title->setText(name);
    filter_channels();
}

void UI::filter_channels() {
    QListView* target = current_view_type == QLatin1String("live") ? live_list_view : grid_view;
    QAbstractItemModel* old_model = target->model();
    QItemSelectionModel* old_selection = target->selectionModel();

    const ChannelList shown =
        filter_catalogue(channels, current_view_type, current_category, search_text, {&favorites, &recently_viewed});
    auto* model = new QStandardItemModel(target);
    for (const ChannelPtr& record : shown) {
        auto* item = new QStandardItem();
        item->setData(QVariant::fromValue(record), Qt::UserRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    target->setModel(model);
    if (old_model != nullptr) old_model->deleteLater();
    if (old_selection != nullptr) old_selection->deleteLater();
}

}  // namespace velto
