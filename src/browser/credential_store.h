#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace velto {

// The Xtream password in the platform's credential store (Secret Service, Windows Credential Manager, ...).
// Never falls back to a plain file: when no store answers, the password is simply not remembered.
// Every call returns at once; the answer comes later through the event loop, because a store may take
// seconds (a locked keyring asks its user to unlock it) and the window must keep working meanwhile.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    // The stored password (empty when none is stored), or nullopt when the store cannot be read.
    using ReadDone = std::function<void(const std::optional<QString>&)>;
    // Whether the store did what was asked.
    using Done = std::function<void(bool)>;

    explicit CredentialStore(QString service = QStringLiteral("Velto TV"),
                             QString key = QStringLiteral("xtream_password"), QObject* parent = nullptr);
    ~CredentialStore() override;

    // Each `done` runs on this object's thread, after the call has returned, unless `context` is gone by then.
    void read_password(QObject* context, ReadDone done);
    // A failure is logged ("password not remembered").
    void write_password(const QString& password, QObject* context = nullptr, Done done = {});
    // Succeeds also when there was no entry.
    void delete_password(QObject* context = nullptr, Done done = {});

    // What the entry holds as far as this object knows: the latest successful write, or a read that no
    // write has overtaken. nullopt when nothing is known yet or the store failed.
    [[nodiscard]] std::optional<QString> known_password() const { return known_; }
    // Requests sent to the store and not yet answered.
    [[nodiscard]] int pending_requests() const { return pending_; }

    [[nodiscard]] const QString& service() const { return service_; }
    [[nodiscard]] const QString& key() const { return key_; }

private:
    QString service_;
    QString key_;
    std::optional<QString> known_;
    // Counts the writes and deletes started, so an answer that a newer change has overtaken is not believed.
    quint64 changes_ = 0;
    int pending_ = 0;
};

}  // namespace velto
