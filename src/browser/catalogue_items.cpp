/*
 * Wraps catalogue records as list-model items that carry the record itself. make_record_model()
 * creates one item per record through make_record_item(); RecordModel then answers reads, working
 * out the accessible description on demand when it was given a describing function.
 */
#include "browser/catalogue_items.h"

#include <QStandardItemModel>
#include <utility>

namespace velto {

namespace {

class RecordModel : public QStandardItemModel {
public:
    RecordModel(bool with_category, RowDescription describe, QObject* parent)
        : QStandardItemModel(parent), with_category_(with_category), describe_(std::move(describe)) {}

    // Only the description role is computed, and only with a `describe_`; otherwise the item's
    // stored values are returned. Empty `marks` are left out, so no stray comma follows the
    // category.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::AccessibleDescriptionRole || !describe_) return QStandardItemModel::data(index, role);
        const auto record = QStandardItemModel::data(index, Qt::UserRole).value<ChannelPtr>();
        if (!record) return {};
        QStringList parts;
        if (with_category_) parts << record->group();
        if (const QString marks = describe_(*record); !marks.isEmpty()) parts << marks;
        return parts.join(QStringLiteral(", "));
    }

private:
    bool with_category_;
    // Called for as long as the model is read, so whatever it captures must live as long as the
    // model.
    RowDescription describe_;
};

}  // namespace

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

QStandardItemModel* make_record_model(const ChannelList& records, bool with_category, QObject* parent,
                                      RowDescription describe) {
    auto* model = new RecordModel(with_category, std::move(describe), parent);
    QList<QStandardItem*> items;
    items.reserve(records.size());
    // A null record still gets a row, so row numbers match positions in `records`.
    for (const ChannelPtr& record : records) items.append(make_record_item(record, with_category));
    model->invisibleRootItem()->appendRows(items);
    return model;
}

}  // namespace velto
