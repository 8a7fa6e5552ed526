#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "browser/catalogue_view.h"
#include "playlist/channel.h"

namespace velto {

// What filtering, counting and searching need of one catalogue, worked out once per load so that a view
// switch or a keystroke does not touch every record: per stream type the records in catalogue order, their
// lower-cased names in one UTF-8 buffer, their category ids and a hash of their masked URLs.
// Gives exactly the results of count_categories, filter_catalogue and search_catalogue. Immutable once
// built; building reads only the records, so it may run on any thread.
class CatalogueIndex {
public:
    CatalogueIndex() = default;
    // `cancel`, when given and set while building, ends the build early with an index of no use.
    explicit CatalogueIndex(const ChannelList& catalogue, const std::atomic_bool* cancel = nullptr);
    ~CatalogueIndex();
    CatalogueIndex(const CatalogueIndex&) = delete;
    CatalogueIndex& operator=(const CatalogueIndex&) = delete;

    // Whether this index was built from that very list (same shared data, not merely equal contents).
    [[nodiscard]] bool built_from(const ChannelList& catalogue) const;
    [[nodiscard]] qsizetype size() const { return catalogue_.size(); }

    [[nodiscard]] CategoryCounts count_categories(const QString& view, const MarkedItems& marked) const;
    [[nodiscard]] ChannelList filter(const QString& view, const QString& category, const QString& search_lower,
                                     const MarkedItems& marked, int limit = 200) const;
    [[nodiscard]] SearchHits search(const QString& view, const QString& search_lower, int limit = 50) const;

    struct View;

private:
    [[nodiscard]] const View* view_of(const QString& stream_type) const;

    ChannelList catalogue_;
    QHash<QString, std::shared_ptr<View>> views_;
};

}  // namespace velto
