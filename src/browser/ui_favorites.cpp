#include <QAbstractItemView>
#include <QAction>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>

#include "browser/marked_lists.h"
#include "browser/ui.h"
#include "shell/log.h"

namespace velto {

QString UI::row_description(const Channel& record) const {
    const bool episode = record.stream_type() == QLatin1String("series_episode");
    QStringList parts;
    if (episode) {
        // An episode's group is its rating, drawn after a star.
        parts << QStringLiteral("rating %1").arg(record.group());
        if (const std::optional<QString> duration = record.duration(); duration && !duration->isEmpty())
            parts << *duration;
    }
    if (favorites.contains(marked_key(record))) parts << QStringLiteral("favorite");
    const QString key = progress_key(record);
    if (watched_episodes.contains(key)) parts << QStringLiteral("watched");
    // Live rows draw no progress bar, and a live channel's saved entry has no duration to measure against.
    if (record.stream_type() != QLatin1String("live")) {
        if (const std::optional<double> played = item_progress(key, {}, resume_data))
            parts << QStringLiteral("%1% played").arg(qRound(*played * 100));
    }
    QString text = parts.join(QStringLiteral(", "));
    if (const std::optional<QString> plot = record.plot(); episode && plot && !plot->isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(". ")) + *plot;
    return text;
}

QStringList UI::stored_recently_viewed(bool* changed) const {
    // The settings file stores a one-item list as a plain text, so a text counts as a list of one.
    const QVariant recent = settings->value(QStringLiteral("recently_viewed"));
    if (recent.typeId() == QMetaType::QStringList || recent.typeId() == QMetaType::QVariantList ||
        recent.typeId() == QMetaType::QString)
        return read_recently_viewed(recent.toStringList(), changed);
    return {};
}

void UI::read_marked_lists() {
    bool favorites_changed = false;
    favorites = read_favorites(settings->value(QStringLiteral("favorites")).toStringList(), &favorites_changed);

    bool recent_changed = false;
    recently_viewed = stored_recently_viewed(&recent_changed);

    // Earlier versions stored entries with the password in clear; rewrite at once so it leaves the file now,
    // not at the next change of the list.
    if (favorites_changed || recent_changed) {
        settings->setValue(QStringLiteral("favorites"), QStringList(favorites.cbegin(), favorites.cend()));
        settings->setValue(QStringLiteral("recently_viewed"), recently_viewed);
        if (write_settings())
            log_line(QStringLiteral("DEBUG: Stored favorites and recently viewed rewritten in masked form"));
    }
}

void UI::show_context_menu(const QPoint& pos) {
    show_context_menu_for(qobject_cast<QAbstractItemView*>(sender()), pos);
}

void UI::show_context_menu_for(QAbstractItemView* view, const QPoint& pos) {
    if (view == nullptr) return;
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid()) return;
    const ChannelPtr channel = index.data(Qt::UserRole).value<ChannelPtr>();
    if (!channel) return;

    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("background-color: #121212; color: white;"));
    const bool is_favorite = favorites.contains(marked_key(*channel));
    QAction* action =
        menu.addAction(is_favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
    connect(action, &QAction::triggered, this, [this, channel] { toggle_favorite(channel); });
    // The one entry is active from the start, so the keyboard (and a screen reader) is on it at once.
    menu.setActiveAction(action);
    menu.exec(view->viewport()->mapToGlobal(pos));
}

void UI::toggle_favorite(const ChannelPtr& channel) {
    if (!channel) return;
    // Another running copy may have changed the list since: the change starts from what is stored now, so
    // neither copy writes over the other's entries.
    settings->sync();
    favorites = read_favorites(settings->value(QStringLiteral("favorites")).toStringList());
    const QString key = marked_key(*channel);
    if (favorites.contains(key))
        favorites.remove(key);
    else
        favorites.insert(key);
    settings->setValue(QStringLiteral("favorites"), QStringList(favorites.cbegin(), favorites.cend()));
    write_settings();

    update_category_list(true);
    if (current_category == QLatin1String("Favorites")) {
        // The rebuilt list keeps the keyboard's place: the same row, or the last one when the list got shorter.
        QListView* list = current_view_type == QLatin1String("live") ? live_list_view : grid_view;
        const int row = list->currentIndex().row();
        filter_channels();
        const int rows = list->model()->rowCount();
        if (row >= 0 && rows > 0) list->setCurrentIndex(list->model()->index(std::min(row, rows - 1), 0));
    }
    // Stars are drawn from the set at each paint; every list that shows items repaints.
    grid_view->viewport()->update();
    live_list_view->viewport()->update();
    if (search_scroll_content != nullptr)
        for (QListView* strip : search_scroll_content->findChildren<QListView*>()) strip->viewport()->update();
}

void UI::add_to_recently_viewed(const ChannelPtr& channel) {
    if (!channel) return;
    // From what is stored now, as for favorites.
    settings->sync();
    recently_viewed = stored_recently_viewed();
    recently_viewed = with_recently_viewed(recently_viewed, marked_key(*channel));
    settings->setValue(QStringLiteral("recently_viewed"), recently_viewed);
    write_settings();
    update_category_list(true);
}

bool UI::write_settings() {
    settings->sync();
    if (settings->status() == QSettings::NoError) return true;
    // A settings object keeps its first failure for good, even when later writes succeed. A fresh one shares
    // the file and its unwritten changes, and tries them again: its status is this write's.
    QSettings fresh(QStringLiteral("Velto TV"), QStringLiteral("Velto TV"));
    fresh.sync();
    if (fresh.status() == QSettings::NoError) return true;
    log_line(QStringLiteral("ERROR: The settings file %1 could not be written").arg(settings->fileName()));
    if (!settings_failure_shown) {
        settings_failure_shown = true;
        show_toast(QStringLiteral("Your change could not be saved: the settings file cannot be written."), 5000);
    }
    return false;
}

}  // namespace velto
