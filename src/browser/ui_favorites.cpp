// Favorites and recently viewed. The launches and the detail page's favorite button need these two; the
// browsing work brings the context menu and may replace these bodies with its own.
#include <QListView>
#include <QSettings>

#include "browser/ui.h"

namespace velto {

void UI::toggle_favorite(const ChannelPtr& channel) {
    if (!channel) return;
    const QString key = mask_credentials(channel->url());
    if (!favorites.remove(key)) favorites.insert(key);
    settings->setValue(QStringLiteral("favorites"), QStringList(favorites.cbegin(), favorites.cend()));
    update_category_list(true);
    if (current_category == QLatin1String("Favorites")) filter_channels();
    grid_view->viewport()->update();
    live_list_view->viewport()->update();
}

void UI::add_to_recently_viewed(const ChannelPtr& channel) {
    if (!channel) return;
    const QString key = mask_credentials(channel->url());
    recently_viewed.removeAll(key);
    recently_viewed.prepend(key);
    while (recently_viewed.size() > 50) recently_viewed.removeLast();
    settings->setValue(QStringLiteral("recently_viewed"), recently_viewed);
    update_category_list(true);
}

}  // namespace velto
