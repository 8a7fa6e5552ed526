/*
 * Precomputes, per stream type, the tables that answer category counts, filters and searches. The
 * constructor walks the catalogue once and fills one View per type, then sorts the lookup tables;
 * the query methods pick a View with view_of() and work on positions inside it, turning them into
 * records through `records` and the kept catalogue_. Marked items are found by URL hash, text by
 * scanning the joined name buffer. Search texts must arrive lower-cased, as the stored names are.
 */
#include "browser/catalogue_index.h"

#include <QSet>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace velto {

// A position i means the same record in `records`, `groups` and name(i), so these grow together.
// With the names "news" and "sport", `names` is "newssport" and `name_start` is 0, 4, 9; name(1)
// is the bytes from 4 up to 9.
struct CatalogueIndex::View {
    std::vector<quint32> records;       // positions in the catalogue, in catalogue order
    std::vector<quint32> groups;        // category id of each record
    std::vector<qsizetype> name_start;  // where each record's name begins in `names`; one more at the end
    QByteArray names;                   // lower-cased names, UTF-8, back to back
    // (hash of the masked URL, record) sorted by hash: the few favorites find their records without a walk.
    std::vector<std::pair<quint64, quint32>> url_hashes;
    QHash<QString, quint32> group_ids;
    QList<QPair<QString, int>> group_counts;  // code point order
    int total = 0;

    [[nodiscard]] std::string_view name(std::size_t i) const {
        return {names.constData() + name_start[i], static_cast<std::size_t>(name_start[i + 1] - name_start[i])};
    }
};

namespace {

// Building and lookup must hash with the same seed, or marked items would not be found.
constexpr std::size_t kHashSeed = 0x5eed;

quint64 key_hash(const QString& masked_url) { return qHash(masked_url, kHashSeed); }

const char* find_bytes(const char* haystack, std::size_t size, const QByteArray& needle) {
#if defined(__GLIBC__)
    return static_cast<const char*>(
        memmem(haystack, size, needle.constData(), static_cast<std::size_t>(needle.size())));
#else
    const std::string_view hay(haystack, size);
    const auto at = hay.find(std::string_view(needle.constData(), static_cast<std::size_t>(needle.size())));
    return at == std::string_view::npos ? nullptr : haystack + at;
#endif
}

bool name_contains(std::string_view name, const QByteArray& needle) {
    if (needle.isEmpty()) return true;
    if (name.size() < static_cast<std::size_t>(needle.size())) return false;
    return find_bytes(name.data(), name.size(), needle) != nullptr;
}

// Calls `take(i)` for every record of `view` whose name contains `needle` (not empty), in catalogue order,
// until it returns false. One pass over the name buffer, however many records there are.
template <typename F>
void for_each_name_match(const CatalogueIndex::View& view, const QByteArray& needle, F take) {
    // Works on byte offsets and moves `record` forward to the name a hit starts in. With "news"
    // and "tv" the buffer is "newstv": a search for "st" hits at 3 and would end at 5, past the
    // first name's end at 4, so it is dropped and the scan goes on from 4.
    const char* base = view.names.constData();
    const auto total = static_cast<qsizetype>(view.names.size());
    const auto length = static_cast<qsizetype>(needle.size());
    const std::size_t count = view.records.size();
    qsizetype pos = 0;
    std::size_t record = 0;
    while (pos < total && record < count) {
        const char* hit = find_bytes(base + pos, static_cast<std::size_t>(total - pos), needle);
        if (hit == nullptr) return;
        const qsizetype at = hit - base;
        while (view.name_start[record + 1] <= at) ++record;
        // A hit that runs into the next name is no match of this one, nor can a later hit in this name be.
        if (at + length <= view.name_start[record + 1] && !take(record)) return;
        pos = view.name_start[record + 1];
        ++record;
    }
}

// Records of `view` whose masked URL is `key`, in catalogue order.
void records_with_key(const CatalogueIndex::View& view, const ChannelList& catalogue, const QString& key,
                      std::vector<quint32>& out) {
    const quint64 hash = key_hash(key);
    // Only the hash is compared, so the 0 in the probe has no effect. Different URLs can share a
    // hash, hence the comparison of the masked URL itself below.
    auto range = std::equal_range(view.url_hashes.begin(), view.url_hashes.end(), std::pair<quint64, quint32>{hash, 0},
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        if (mask_credentials(catalogue[view.records[it->second]]->url()) == key) out.push_back(it->second);
    }
}

std::vector<quint32> records_with_keys(const CatalogueIndex::View& view, const ChannelList& catalogue,
                                       const QSet<QString>& keys) {
    // The keys come out of the set in no fixed order, so sorting the positions restores catalogue
    // order. A record has one masked URL and the keys are distinct, so no position appears twice.
    std::vector<quint32> out;
    for (const QString& key : keys) records_with_key(view, catalogue, key, out);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

CatalogueIndex::CatalogueIndex(const ChannelList& catalogue, const std::atomic_bool* cancel) : catalogue_(catalogue) {
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        // The flag is looked at once per 4096 entries. Returning here skips the sorting below, so
        // the tables are incomplete and the totals still 0.
        if ((i & 0xfff) == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
        const ChannelPtr& record = catalogue[i];
        // Null entries get no position, and other stream types go to other views, so a position in
        // a view is not a catalogue index; `records` maps one to the other.
        if (!record) continue;
        const QString type = record->stream_type();
        std::shared_ptr<View>& slot = views_[type];
        if (!slot) slot = std::make_shared<View>();
        View& view = *slot;
        if (view.name_start.empty()) view.name_start.push_back(0);

        const auto position = static_cast<quint32>(view.records.size());
        view.records.push_back(static_cast<quint32>(i));
        const QString group = record->group();
        auto id = view.group_ids.constFind(group);
        if (id == view.group_ids.constEnd()) {
            // Ids count up from 0 in order of first appearance, in step with the entries appended
            // to `group_counts`, so an id can serve as an index there during this loop.
            id = view.group_ids.insert(group, static_cast<quint32>(view.group_ids.size()));
            view.group_counts.append({group, 0});
        }
        view.groups.push_back(*id);
        ++view.group_counts[static_cast<qsizetype>(*id)].second;

        view.names.append(record->name().toLower().toUtf8());
        view.name_start.push_back(view.names.size());
        view.url_hashes.emplace_back(key_hash(mask_credentials(record->url())), position);
    }

    // After this loop a category id is no longer an index into `group_counts`, because the sort
    // reorders it; filtering by category goes through `group_ids` and `groups` instead.
    for (const std::shared_ptr<View>& slot : std::as_const(views_)) {
        View& view = *slot;
        view.total = static_cast<int>(view.records.size());
        std::sort(view.url_hashes.begin(), view.url_hashes.end());
        // Same order as the walk over the catalogue gives (code point, case-sensitive).
        std::sort(view.group_counts.begin(), view.group_counts.end(), [](const auto& a, const auto& b) {
            const QList<uint> ua = a.first.toUcs4();
            const QList<uint> ub = b.first.toUcs4();
            return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
        });
        view.names.squeeze();
    }
}

CatalogueIndex::~CatalogueIndex() = default;

// Comparing size and data pointer takes constant time, however long the list. The copy in
// catalogue_ keeps the shared data alive, so another list can't turn up at the same address
// meanwhile.
bool CatalogueIndex::built_from(const ChannelList& catalogue) const {
    return catalogue.size() == catalogue_.size() && catalogue.constData() == catalogue_.constData();
}

const CatalogueIndex::View* CatalogueIndex::view_of(const QString& stream_type) const {
    const auto it = views_.constFind(stream_type);
    return it == views_.constEnd() ? nullptr : it->get();
}

CategoryCounts CatalogueIndex::count_categories(const QString& view_id, const MarkedItems& marked) const {
    CategoryCounts counts;
    const View* view = view_of(view_id);
    if (view == nullptr) return counts;
    counts.total = view->total;
    counts.groups = view->group_counts;
    if (marked.favorites != nullptr)
        counts.favorites = static_cast<int>(records_with_keys(*view, catalogue_, *marked.favorites).size());
    if (marked.recently_viewed != nullptr) {
        // As a set, an address listed twice in the history is counted once.
        const QSet<QString> recent(marked.recently_viewed->begin(), marked.recently_viewed->end());
        counts.recently_viewed = static_cast<int>(records_with_keys(*view, catalogue_, recent).size());
    }
    return counts;
}

ChannelList CatalogueIndex::filter(const QString& view_id, const QString& category, const QString& search_lower,
                                   const MarkedItems& marked, int limit) const {
    ChannelList kept;
    const View* view = view_of(view_id);
    // `keep` below appends before it tests the limit, so a limit of 0 must be turned away here.
    if (view == nullptr || limit <= 0) return kept;
    const QByteArray needle = search_lower.toUtf8();
    const bool want_favorites = category == QLatin1String("Favorites");
    const bool want_recent = category == QLatin1String("Recently Viewed");
    auto keep = [&](quint32 position) {
        kept.append(catalogue_[view->records[position]]);
        return kept.size() < limit;
    };

    // These two names are tested first, so a real category of the same name can't be reached
    // through this filter.
    if (want_favorites || want_recent) {
        QSet<QString> keys;
        if (want_favorites && marked.favorites != nullptr) keys = *marked.favorites;
        if (want_recent && marked.recently_viewed != nullptr)
            keys = QSet<QString>(marked.recently_viewed->begin(), marked.recently_viewed->end());
        for (quint32 position : records_with_keys(*view, catalogue_, keys)) {
            if (name_contains(view->name(position), needle) && !keep(position)) break;
        }
    } else if (category != QLatin1String("All")) {
        const auto id = view->group_ids.constFind(category);
        if (id == view->group_ids.constEnd()) return kept;
        for (std::size_t i = 0; i < view->records.size(); ++i) {
            if (view->groups[i] == *id && name_contains(view->name(i), needle) && !keep(static_cast<quint32>(i))) break;
        }
    } else if (needle.isEmpty()) {
        for (std::size_t i = 0; i < view->records.size() && keep(static_cast<quint32>(i)); ++i) {
        }
    } else {
        for_each_name_match(*view, needle, [&](std::size_t i) { return keep(static_cast<quint32>(i)); });
    }

    if (want_recent) {
        // Orders by place in the history; records with the same masked URL share a place and stay
        // in catalogue order. Without a history the key set was empty, so `kept` is too and the
        // pointer is not read.
        QList<qsizetype> place(kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i)
            place[i] = marked.recently_viewed->indexOf(mask_credentials(kept[i]->url()));
        QList<qsizetype> order(kept.size());
        for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return place[a] < place[b]; });
        ChannelList sorted;
        sorted.reserve(kept.size());
        for (qsizetype i : order) sorted.append(kept[i]);
        return sorted;
    }
    // Runs after the limit has cut the list: with a limit of 2 and `added` values 10, 20, 30 in
    // catalogue order, the result is 20, 10 and the newest record is left out.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ChannelPtr& a, const ChannelPtr& b) { return a->added() > b->added(); });
    return kept;
}

SearchHits CatalogueIndex::search(const QString& view_id, const QString& search_lower, int limit) const {
    SearchHits hits;
    const View* view = view_of(view_id);
    if (view == nullptr) return hits;
    const QByteArray needle = search_lower.toUtf8();
    if (needle.isEmpty()) {
        hits.total = view->total;
        for (std::size_t i = 0; i < view->records.size() && hits.shown.size() < limit; ++i)
            hits.shown.append(catalogue_[view->records[i]]);
        return hits;
    }
    // The callback returns true even when `shown` is full, so that `total` counts the matches
    // beyond the limit.
    for_each_name_match(*view, needle, [&](std::size_t i) {
        ++hits.total;
        if (hits.shown.size() < limit) hits.shown.append(catalogue_[view->records[i]]);
        return true;
    });
    return hits;
}

}  // namespace velto
