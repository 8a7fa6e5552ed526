#include "browser/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QPointer>
#include <type_traits>

#include "shell/log.h"

namespace velto {
namespace {

struct Answer {
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    QString text;
};

// Starts `job` and hands its answer to `handle` on `owner`'s thread, always later than this call returns.
// The job belongs to nobody but itself: deleting a job that the store is still working on is not safe,
// so it deletes itself once it has answered, also when `owner` is gone by then.
template <typename Job>
void run_job(Job* job, QObject* owner, std::function<void(const Answer&)> handle) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, owner = QPointer<QObject>(owner), handle = std::move(handle)](QKeychain::Job*) {
                         Answer answer{job->error(), job->errorString(), {}};
                         if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>) answer.text = job->textData();
                         job->deleteLater();
                         if (!owner) return;
                         QMetaObject::invokeMethod(
                             owner, [handle, answer] { handle(answer); }, Qt::QueuedConnection);
                     });
    job->start();
}

// Runs `done` unless the caller gave a context that has gone since.
template <typename Fn, typename... Args>
void call_back(const QPointer<QObject>& context, bool had_context, const Fn& done, Args&&... args) {
    if (!done || (had_context && !context)) return;
    done(std::forward<Args>(args)...);
}

}  // namespace

CredentialStore::CredentialStore(QString service, QString key, QObject* parent)
    : QObject(parent), service_(std::move(service)), key_(std::move(key)) {}

CredentialStore::~CredentialStore() = default;

void CredentialStore::read_password(QObject* context, ReadDone done) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key_);
    ++pending_;
    const quint64 changes_at_start = changes_;
    run_job(job, this,
            [this, changes_at_start, guard = QPointer<QObject>(context), had_context = context != nullptr,
             done = std::move(done)](const Answer& answer) {
                --pending_;
                std::optional<QString> result;
                if (answer.error == QKeychain::NoError)
                    result = answer.text;
                else if (answer.error == QKeychain::EntryNotFound)
                    result = QString();
                else
                    log_line(QStringLiteral("DEBUG: Credential store unavailable, password not read: %1")
                                 .arg(answer.error_text));
                // A write or delete sent after this read has the last word on what the entry holds.
                if (result && changes_at_start == changes_) known_ = result;
                call_back(guard, had_context, done, result);
            });
}

void CredentialStore::write_password(const QString& password, QObject* context, Done done) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key_);
    job->setTextData(password);
    ++pending_;
    const quint64 change = ++changes_;
    known_.reset();
    run_job(job, this,
            [this, change, password, guard = QPointer<QObject>(context), had_context = context != nullptr,
             done = std::move(done)](const Answer& answer) {
                --pending_;
                const bool ok = answer.error == QKeychain::NoError;
                if (!ok)
                    log_line(QStringLiteral("DEBUG: Credential store unavailable, password not remembered: %1")
                                 .arg(answer.error_text));
                if (ok && change == changes_) known_ = password;
                call_back(guard, had_context, done, ok);
            });
}

void CredentialStore::delete_password(QObject* context, Done done) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key_);
    ++pending_;
    const quint64 change = ++changes_;
    known_.reset();
    run_job(job, this,
            [this, change, guard = QPointer<QObject>(context), had_context = context != nullptr,
             done = std::move(done)](const Answer& answer) {
                --pending_;
                const bool ok = answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound;
                if (ok && change == changes_) known_ = QString();
                call_back(guard, had_context, done, ok);
            });
}

}  // namespace velto
