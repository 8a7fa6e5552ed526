#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace velto {

// The "Playlist Expiry Date" value of the account dialog: "N/A" without account data or without a "user_info"
// object, or when "exp_date" is not a whole number; "Unlimited" when "exp_date" is empty, absent, null or the
// text "null"; otherwise the local calendar date "yyyy-MM-dd".
[[nodiscard]] QString account_expiry_value(const std::optional<QJsonValue>& account_data);

// The home page's expiry line after a load: "Current playlist expires: {date}", "Status: {status}" (an
// "exp_date" that is not a whole number) or "Status: {status} (Unlimited)", with {status} "Active" when absent.
// nullopt when the data holds no "user_info" object (the line then keeps its text).
[[nodiscard]] std::optional<QString> expiry_label_text(const QJsonValue& account_data);

// The home page's expiry line before any account answer: "Current playlist expires: Loading...".
[[nodiscard]] QString expiry_unknown_text();

}  // namespace velto
