// The password store of the desktop session: a secret written through QtKeychain reads back, and never
// lands in a file in the clear.
#include <qt6keychain/keychain.h>

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtTest>

namespace {

const QString kService = QStringLiteral("Velto TV keyring test");

// Runs a keychain job to its end; returns its error text (empty on success).
QString run_job(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError ? QString() : job.errorString() + QStringLiteral(" (%1)").arg(job.error());
}

// Files under `root` whose bytes contain `needle`.
QStringList files_containing(const QString& root, const QByteArray& needle) {
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() > 64 * 1024 * 1024) continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) hits << path;
    }
    return hits;
}

}  // namespace

class TestKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QFAIL("needs the D-Bus session and keyring of scripts/headless-session.sh");
    }

    void secret_round_trip_data() {
        QTest::addColumn<QString>("secret");
        QTest::newRow("plain") << QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTest::newRow("unicode and symbols")
            << QStringLiteral("pässwörd &%/\"' 密码 🔑 ") + QUuid::createUuid().toString(QUuid::Id128);
    }
    void secret_round_trip() {
        QFETCH(QString, secret);
        const QString key = QStringLiteral("tester@http://127.0.0.1:1");

        QKeychain::WritePasswordJob write(kService);
        write.setKey(key);
        write.setTextData(secret);
        QCOMPARE(run_job(write), QString());

        QKeychain::ReadPasswordJob read(kService);
        read.setKey(key);
        QCOMPARE(run_job(read), QString());
        QCOMPARE(read.textData(), secret);

        // Nothing on disk holds it in the clear: home, settings and the keyring's own files.
        QStringList roots{QDir::homePath()};
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            if (!qEnvironmentVariableIsEmpty(var)) roots << qEnvironmentVariable(var);
        for (const QString& root : roots) QCOMPARE(files_containing(root, secret.toUtf8()), QStringList());

        QKeychain::DeletePasswordJob remove(kService);
        remove.setKey(key);
        QCOMPARE(run_job(remove), QString());
        QKeychain::ReadPasswordJob gone(kService);
        gone.setKey(key);
        run_job(gone);
        QCOMPARE(gone.error(), QKeychain::EntryNotFound);
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "test_keyring.moc"
