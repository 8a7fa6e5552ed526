/*
 * Counts, filters and searches a catalogue by walking the list itself, with no tables kept between
 * calls. The three public functions don't depend on each other; each passes over null records and
 * those of another stream type. Favorites and recently viewed items are matched by masked URL, the
 * form in which the marks are kept.
 */
#include "browser/catalogue_view.h"

#include <QHash>
#include <algorithm>

namespace velto {
namespace {

bool has_marks(const MarkedItems& marked) {
    return (marked.favorites != nullptr && !marked.favorites->isEmpty()) ||
           (marked.recently_viewed != nullptr && !marked.recently_viewed->isEmpty());
}

}  // namespace

CategoryCounts count_categories(const ChannelList& catalogue, const QString& view, const MarkedItems& marked) {
    CategoryCounts counts;
    QHash<QString, int> per_group;
    // Spares masking the URL of each record when no mark could match.
    const bool check_marks = has_marks(marked);
    QSet<QString> recent;
    if (marked.recently_viewed != nullptr)
        recent = QSet<QString>(marked.recently_viewed->begin(), marked.recently_viewed->end());

    for (const ChannelPtr& item : catalogue) {
        if (!item || item->stream_type() != view) continue;
        ++per_group[item->group()];
        if (check_marks) {
            const QString key = mask_credentials(item->url());
            if (marked.favorites != nullptr && marked.favorites->contains(key)) ++counts.favorites;
            if (recent.contains(key)) ++counts.recently_viewed;
        }
    }

    counts.groups.reserve(per_group.size());
    for (auto it = per_group.cbegin(); it != per_group.cend(); ++it) {
        counts.groups.append({it.key(), it.value()});
        // The sum over the groups equals the number of records in this view, as each one was
        // counted in exactly one group.
        counts.total += it.value();
    }
    // QString's operator< compares UTF-16 code units; for names outside the BMP that differs from code point
    // order, so compare by code point explicitly.
    std::sort(counts.groups.begin(), counts.groups.end(), [](const auto& a, const auto& b) {
        // For example, U+1F600 is stored as D83D DE00 and would sort before U+FF5E by code units;
        // as a code point it comes after.
        const QList<uint> ua = a.first.toUcs4();
        const QList<uint> ub = b.first.toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
    return counts;
}

ChannelList filter_catalogue(const ChannelList& catalogue, const QString& view, const QString& category,
                             const QString& search_lower, const MarkedItems& marked, int limit) {
    const bool want_favorites = category == QLatin1String("Favorites");
    const bool want_recent = category == QLatin1String("Recently Viewed");
    const bool want_all = category == QLatin1String("All");

    ChannelList kept;
    QList<QString> kept_keys;
    for (const ChannelPtr& item : catalogue) {
        if (kept.size() >= limit) break;
        if (!item || item->stream_type() != view) continue;
        // Stays empty for ordinary categories; it is appended all the same, so that `kept_keys`
        // and `kept` share their indexes.
        QString key;
        if (want_favorites || want_recent) {
            key = mask_credentials(item->url());
            const bool in = want_favorites
                                ? (marked.favorites != nullptr && marked.favorites->contains(key))
                                : (marked.recently_viewed != nullptr && marked.recently_viewed->contains(key));
            if (!in) continue;
        } else if (!want_all && item->group() != category) {
            continue;
        }
        if (!search_lower.isEmpty() && !item->name().toLower().contains(search_lower)) continue;
        kept.append(item);
        kept_keys.append(key);
    }

    // Sorting indexes instead of the records leaves `kept` in place, so the comparisons can look
    // up `position` and `kept` by the same number.
    QList<qsizetype> order(kept.size());
    for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
    if (want_recent) {
        QList<qsizetype> position(kept.size());
        // The body runs only when records were kept, which needs a non-null history. A URL listed
        // twice counts with its first place.
        for (qsizetype i = 0; i < kept.size(); ++i) position[i] = marked.recently_viewed->indexOf(kept_keys[i]);
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return position[a] < position[b]; });
    } else {
        // The limit was applied in the walk above, so this orders only the first matches found;
        // newer records beyond them don't appear.
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return kept[a]->added() > kept[b]->added(); });
    }
    ChannelList sorted;
    sorted.reserve(kept.size());
    for (qsizetype i : order) sorted.append(kept[i]);
    return sorted;
}

SearchHits search_catalogue(const ChannelList& catalogue, const QString& view, const QString& search_lower, int limit) {
    SearchHits hits;
    for (const ChannelPtr& item : catalogue) {
        if (!item || item->stream_type() != view) continue;
        // An empty search text is contained in every name, so it would match the whole view.
        if (!item->name().toLower().contains(search_lower)) continue;
        ++hits.total;
        if (hits.shown.size() < limit) hits.shown.append(item);
    }
    return hits;
}

}  // namespace velto
