#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "playlist/channel.h"

namespace velto {

// The favorites and recently viewed lists as the window keeps them (masked URLs).
struct MarkedItems {
    const QSet<QString>* favorites = nullptr;
    const QStringList* recently_viewed = nullptr;
};

// Counts of one view's category list: the three special rows and one entry per category name,
// sorted by code point (case-sensitive, no locale collation).
struct CategoryCounts {
    int favorites = 0;
    int recently_viewed = 0;
    int total = 0;
    QList<QPair<QString, int>> groups;
};

// Counts the records of `view` (a stream type) over the whole catalogue.
[[nodiscard]] CategoryCounts count_categories(const ChannelList& catalogue, const QString& view,
                                              const MarkedItems& marked);

// The records of `view` in `category` ("All", "Favorites", "Recently Viewed" or a category name) whose
// lower-cased name contains `search_lower`: the first `limit` matches in catalogue order, then ordered
// by recently-viewed position for "Recently Viewed", else newest `added` first (both stable).
[[nodiscard]] ChannelList filter_catalogue(const ChannelList& catalogue, const QString& view, const QString& category,
                                           const QString& search_lower, const MarkedItems& marked, int limit = 200);

// One kind of record found by a search: the first `limit` matches in catalogue order and how many there are.
struct SearchHits {
    ChannelList shown;
    qsizetype total = 0;
};

// The records of `view` (a stream type) whose lower-cased name contains `search_lower` (not empty).
[[nodiscard]] SearchHits search_catalogue(const ChannelList& catalogue, const QString& view,
                                          const QString& search_lower, int limit = 50);

}  // namespace velto
