#pragma once

#include "playlist/channel.h"

class QObject;
class QStandardItem;
class QStandardItemModel;

namespace velto {

// What an item of a record list carries: the record itself (Qt::UserRole), no display text (the painters
// draw it all), and for screen readers the record's name and, with `with_category`, its category.
[[nodiscard]] QStandardItem* make_record_item(const ChannelPtr& record, bool with_category = false);

// A model holding one such item per record, in order.
[[nodiscard]] QStandardItemModel* make_record_model(const ChannelList& records, bool with_category, QObject* parent);

}  // namespace velto
