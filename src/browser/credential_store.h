#pragma once

#include <QString>
#include <optional>

namespace velto {

// The Xtream password in the platform's credential store (Secret Service, Windows Credential Manager, ...).
// Never falls back to a plain file: when no store answers, the password is simply not remembered.
// Calls block their caller (GUI thread) until the store answers or `timeout_ms` passes.
class CredentialStore {
public:
    explicit CredentialStore(QString service = QStringLiteral("Velto TV"),
                             QString key = QStringLiteral("xtream_password"), int timeout_ms = 10000);

    // The stored password; an empty text when none is stored; nullopt when the store cannot be read.
    [[nodiscard]] std::optional<QString> read_password() const;
    // Returns whether the store kept it.
    bool write_password(const QString& password) const;
    // Returns whether the entry is gone afterwards (also when there was none).
    bool delete_password() const;

    [[nodiscard]] const QString& service() const { return service_; }
    [[nodiscard]] const QString& key() const { return key_; }

private:
    QString service_;
    QString key_;
    int timeout_ms_;
};

}  // namespace velto
