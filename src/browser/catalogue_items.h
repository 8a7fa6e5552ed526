#pragma once

#include <QString>
#include <functional>

#include "playlist/channel.h"

class QObject;
class QStandardItem;
class QStandardItemModel;

namespace velto {

// What a screen reader hears after a row's name: what the painters draw besides it (a favorite star, a
// watched mark, how far it was played, an episode's rating, length and plot). Asked for each time the row
// is read, so it follows the marks without the model being rebuilt.
using RowDescription = std::function<QString(const Channel& record)>;

// What an item of a record list carries: the record itself (Qt::UserRole), no display text (the painters
// draw it all), and for screen readers the record's name and, with `with_category`, its category.
[[nodiscard]] QStandardItem* make_record_item(const ChannelPtr& record, bool with_category = false);

// A model holding one such item per record, in order; with `describe`, a row's description is its category
// (with `with_category`) followed by what `describe` says of it.
[[nodiscard]] QStandardItemModel* make_record_model(const ChannelList& records, bool with_category, QObject* parent,
                                                    RowDescription describe = {});

}  // namespace velto
