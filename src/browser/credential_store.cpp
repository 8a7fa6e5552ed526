#include "browser/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "shell/log.h"

namespace velto {
namespace {

// Runs a keychain job to its end. A job that does not answer in time is abandoned: it deletes itself
// whenever it finishes, and its answer is ignored.
bool run_job(QKeychain::Job* job, int timeout_ms, QKeychain::Error* error, QString* error_text) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    job->start();
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        QObject::disconnect(job, &QKeychain::Job::finished, &loop, nullptr);
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        *error = QKeychain::OtherError;
        *error_text = QStringLiteral("no answer from the credential store");
        return false;
    }
    *error = job->error();
    *error_text = job->errorString();
    return true;
}

}  // namespace

CredentialStore::CredentialStore(QString service, QString key, int timeout_ms)
    : service_(std::move(service)), key_(std::move(key)), timeout_ms_(timeout_ms) {}

std::optional<QString> CredentialStore::read_password() const {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key_);
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    if (!run_job(job, timeout_ms_, &error, &error_text)) {
        log_line(QStringLiteral("DEBUG: Credential store unavailable, password not read: %1").arg(error_text));
        return std::nullopt;
    }
    std::unique_ptr<QKeychain::ReadPasswordJob> owned(job);
    if (error == QKeychain::EntryNotFound) return QString();
    if (error != QKeychain::NoError) {
        log_line(QStringLiteral("DEBUG: Credential store unavailable, password not read: %1").arg(error_text));
        return std::nullopt;
    }
    return job->textData();
}

bool CredentialStore::write_password(const QString& password) const {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key_);
    job->setTextData(password);
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    const bool answered = run_job(job, timeout_ms_, &error, &error_text);
    if (answered) delete job;
    if (!answered || error != QKeychain::NoError) {
        log_line(QStringLiteral("DEBUG: Credential store unavailable, password not remembered: %1").arg(error_text));
        return false;
    }
    return true;
}

bool CredentialStore::delete_password() const {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key_);
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    const bool answered = run_job(job, timeout_ms_, &error, &error_text);
    if (answered) delete job;
    return answered && (error == QKeychain::NoError || error == QKeychain::EntryNotFound);
}

}  // namespace velto
