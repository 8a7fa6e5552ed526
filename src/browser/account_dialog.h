#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "browser/draggable_dialog.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velto {

// The account dialog: the playlist expiry of the signed-in account, from the account data of the last load.
// Built afresh for each opening; its values are fixed when it is built. The caller runs it with exec().
class AccountDialog : public DraggableDialog {
    Q_OBJECT
public:
    AccountDialog(QWidget* parent, const std::optional<QJsonValue>& account_data);
    // For an M3U sign-in: the playlist's address (already masked; long ones are shortened in the middle) and
    // its entries per kind, as (label, value) rows.
    AccountDialog(QWidget* parent, const QString& masked_source, const QList<std::pair<QString, QString>>& counts);

    // Adds a row to the content column: `label` on the left, `value` right-aligned and bold on the right.
    // Returns the value's label.
    QLabel* add_info_row(const QString& label, const QString& value);

    [[nodiscard]] QPushButton* close_button() const { return close_btn; }

private:
    // Everything but the rows.
    void build();

    QVBoxLayout* content_layout = nullptr;
    QPushButton* close_btn = nullptr;
};

}  // namespace velto
