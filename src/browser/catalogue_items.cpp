#include "browser/catalogue_items.h"

#include <QStandardItemModel>

namespace velto {

QStandardItem* make_record_item(const ChannelPtr& record, bool with_category) {
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(record), Qt::UserRole);
    if (record) {
        item->setData(record->name(), Qt::AccessibleTextRole);
        if (with_category) item->setData(record->group(), Qt::AccessibleDescriptionRole);
    }
    item->setEditable(false);
    return item;
}

QStandardItemModel* make_record_model(const ChannelList& records, bool with_category, QObject* parent) {
    auto* model = new QStandardItemModel(parent);
    QList<QStandardItem*> items;
    items.reserve(records.size());
    for (const ChannelPtr& record : records) items.append(make_record_item(record, with_category));
    model->invisibleRootItem()->appendRows(items);
    return model;
}

}  // namespace velto
