// Sign-in against a credential store that answers seconds late (tests/browser/slow_secret_service.py
// on a private session bus): the window keeps working while the store is busy, a load never waits for
// it, and an older load's result is never applied.
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <ctime>

#include "browser/credential_store.h"
#include "browser/ui.h"
#include "browser_fixture.h"

using namespace velto;
using namespace velto::testing;

namespace {

constexpr int kStoreDelayMs = 3000;

CatalogueShape catalogue(int live, int movies, int series) {
    CatalogueShape shape;
    shape.live = live;
    shape.movies = movies;
    shape.series = series;
    shape.categories_per_section = 3;
    return shape;
}

// Sets how late the store answers and whether it refuses writes.
bool configure_store(int delay_ms, bool fail_writes = false) {
    QDBusInterface control(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/velto/control"),
                           QStringLiteral("org.velto.SlowSecrets.Control"));
    const QDBusMessage reply = control.call(QStringLiteral("Configure"), delay_ms, fail_writes);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Writes the stored password through a store of its own and waits for the answer.
bool preset_password(const QString& password) {
    CredentialStore store;
    std::optional<bool> done;
    store.write_password(password, nullptr, [&](bool ok) { done = ok; });
    return QTest::qWaitFor([&] { return done.has_value(); }, 30000) && *done;
}

qint64 thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Watches the GUI thread while it runs: a 10 ms timer's lateness, and how often the window paints.
// `each_tick` runs on every tick, so a test can check state continuously.
class GuiWatch : public QObject {
public:
    explicit GuiWatch(QWidget* painted, std::function<void()> each_tick = {})
        : painted_(painted), each_tick_(std::move(each_tick)) {
        painted_->installEventFilter(this);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            const qint64 cpu = thread_cpu_ms();
            const qint64 late = now - last_ - 10;
            max_late_ms = std::max(max_late_ms, late);
            if (late >= 100) {
                // Busy most of the gap: the window's own work. Otherwise the machine ran something else.
                if (2 * (cpu - last_cpu_) >= now - last_)
                    ++busy_late_ticks;
                else
                    ++starved_late_ticks;
            }
            last_cpu_ = cpu;
            last_ = now;
            painted_->update();
            if (each_tick_) each_tick_();
        });
        clock_.start();
        timer_.start();
    }
    void stop() {
        timer_.stop();
        painted_->removeEventFilter(this);
        qInfo("GUI thread over %lld ms: %s", clock_.elapsed(), qPrintable(figures()));
    }

    // The window kept answering: no tick came 100 ms late because the GUI thread was busy, and none a
    // second late at all (waiting for the store shows as one tick seconds late, busy or not). Ticks late
    // while the thread got no processor are the shared machine's doing and are only reported.
    [[nodiscard]] bool kept_answering() const { return busy_late_ticks == 0 && max_late_ms < 1000; }
    [[nodiscard]] QString figures() const {
        return QStringLiteral("timer late by at most %1 ms; ticks 100 ms late: %2 busy, %3 starved; %4 paints")
            .arg(max_late_ms)
            .arg(busy_late_ticks)
            .arg(starved_late_ticks)
            .arg(paints);
    }

    qint64 max_late_ms = 0;
    int busy_late_ticks = 0;
    int starved_late_ticks = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == painted_ && event->type() == QEvent::Paint) ++paints;
        return false;
    }

private:
    QWidget* painted_;
    std::function<void()> each_tick_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 last_cpu_ = thread_cpu_ms();
};

}  // namespace

class TestSigninSlowStore : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider;
    std::unique_ptr<UI> ui;

    void fresh_window() {
        ui = std::make_unique<UI>();
        ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(ui.get()));
    }

    // Signs in with the store answering at once, so a test starts from a signed-in window.
    void sign_in_quickly() {
        QVERIFY(configure_store(0));
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        QVERIFY(store_settled(*ui));
    }

private slots:
    void initTestCase() {
        QDBusInterface control(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/velto/control"),
                               QStringLiteral("org.velto.SlowSecrets.Control"));
        if (!control.isValid())
            QFAIL("needs the slow credential store: run through dbus-run-session and slow_secret_service.py");
        prepare_app_paths();
        provider = std::make_unique<LocalProvider>();
        QVERIFY(provider->start());
    }

    void init() {
        QVERIFY(configure_store(0));
        clear_stored_state();
        provider->clear_faults();
        provider->set_credentials(QStringLiteral("user"), QStringLiteral("pass"));
        provider->generate_catalogue(catalogue(6, 8, 4));
        provider->clear_request_log();
    }

    void cleanup() {
        ui.reset();
        QVERIFY(configure_store(0));
    }

    void stored_password_arrives_late_data() {
        QTest::addColumn<QString>("typed");  // what the user types before the store answers
        QTest::newRow("field left alone") << QString();
        QTest::newRow("typed meanwhile") << QStringLiteral("typed-first");
    }

    void stored_password_arrives_late() {
        QFETCH(QString, typed);
        QVERIFY(preset_password(QStringLiteral("from-the-store")));
        {
            QSettings settings = stored_settings();
            settings.setValue(QStringLiteral("xtream_host"), provider->server_url());
            settings.setValue(QStringLiteral("xtream_user"), QStringLiteral("user"));
        }
        QVERIFY(configure_store(kStoreDelayMs));

        QElapsedTimer clock;
        clock.start();
        fresh_window();
        QCOMPARE(ui->login_password->text(), QString());
        QVERIFY(ui->credential_store->pending_requests() > 0);
        QTest::qWait(200);  // the first paints of a new window are not what is measured
        GuiWatch watch(ui->login_page);
        // The page is there at once with what the settings hold; the password follows.
        QCOMPARE(ui->login_host->text(), provider->server_url());
        if (!typed.isEmpty()) {
            ui->login_password->setFocus();
            QTest::keyClicks(ui->login_password, typed);
        }
        QVERIFY(store_settled(*ui));
        const qint64 answered_after = clock.elapsed();
        watch.stop();

        QVERIFY2(answered_after >= kStoreDelayMs - 200, qPrintable(QString::number(answered_after)));
        QCOMPARE(ui->login_password->text(), typed.isEmpty() ? QStringLiteral("from-the-store") : typed);
        QVERIFY2(watch.kept_answering() && watch.paints >= 20, qPrintable(watch.figures()));
    }

    void login_does_not_wait_for_the_store() {
        // The account answer takes longer than the store, so everything the window does while the
        // store writes is the window's own waiting, not the result being applied.
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        slow.delay_ms = kStoreDelayMs + 1500;
        provider->set_fault(QStringLiteral("account"), slow);
        fresh_window();
        QVERIFY(store_settled(*ui));  // the read at start-up, answered at once
        QVERIFY(configure_store(kStoreDelayMs));
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));

        bool request_while_storing = false;
        GuiWatch watch(ui->login_page, [&] {
            if (provider->request_count(QStringLiteral("player_api.php")) > 0 &&
                ui->credential_store->pending_requests() > 0)
                request_while_storing = true;
        });
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        QVERIFY(!ui->login_submit_btn->isEnabled());
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("Connecting..."));
        QVERIFY(ui->credential_store->pending_requests() > 0);
        QVERIFY(store_settled(*ui));
        watch.stop();

        QVERIFY2(request_while_storing, "the sign-in waited for the credential store");
        QVERIFY2(watch.kept_answering() && watch.paints >= 20, qPrintable(watch.figures()));
        QVERIFY(!ui->login_submit_btn->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(ui->login_submit_btn->isEnabled(), 60000);
        QVERIFY(on_home_page(*ui));
        QCOMPARE(ui->channels.size(), 18);
        QVERIFY(configure_store(0));
        QCOMPARE(stored_password(), std::optional<QString>(QStringLiteral("pass")));
    }

    void older_load_never_applied_and_login_stays_busy() {
        // Account A reloads slowly; meanwhile the user signs out and into account B, whose password the
        // store is still writing when A's late account answer arrives.
        fresh_window();
        sign_in_quickly();
        LocalProvider other;
        QVERIFY(other.start());
        other.set_credentials(QStringLiteral("bob"), QStringLiteral("builder"));
        other.generate_catalogue(catalogue(2, 3, 1));
        Fault slow_b;
        slow_b.kind = Fault::Kind::Slow;
        slow_b.delay_ms = kStoreDelayMs + 1500;
        other.set_fault(QStringLiteral("account"), slow_b);

        Fault slow_a;
        slow_a.kind = Fault::Kind::Slow;
        slow_a.delay_ms = 1000;
        provider->set_fault(QStringLiteral("account"), slow_a);
        provider->generate_catalogue(catalogue(20, 20, 20));
        QVERIFY(configure_store(kStoreDelayMs));

        LogCapture log;
        provider->clear_request_log();
        ui->handle_reload();
        ui->logout();
        fill_login(*ui, other.server_url(), QStringLiteral("bob"), QStringLiteral("builder"));

        bool stale_applied = false;
        bool enabled_too_early = false;
        GuiWatch watch(ui->login_page, [&] {
            if (ui->channels.size() == 60) stale_applied = true;
            if (ui->channels.size() != 6 && ui->login_submit_btn->isEnabled()) enabled_too_early = true;
        });
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        QVERIFY(!ui->login_submit_btn->isEnabled());

        // Signing out stopped A's reload: its late account answer, which comes while B's load and B's write
        // are both pending, leads nowhere.
        QVERIFY(log.contains(QStringLiteral("DEBUG: Catalogue load cancelled by the user")));
        QTest::qWait(slow_a.delay_ms + 500);
        QCOMPARE(provider->request_count(QStringLiteral("action=get_live_categories")), 0);
        QVERIFY(!ui->login_submit_btn->isEnabled());
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("Connecting..."));
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);

        QTRY_VERIFY_WITH_TIMEOUT(ui->login_submit_btn->isEnabled(), 60000);
        watch.stop();
        QVERIFY(!stale_applied);
        QVERIFY(!enabled_too_early);
        QCOMPARE(ui->channels.size(), 6);
        QVERIFY(on_home_page(*ui));
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("LOGIN"));
    }

    void reload_uses_the_session_password_data() {
        QTest::addColumn<bool>("write_fails");
        QTest::newRow("store keeps it") << false;
        QTest::newRow("store refuses it") << true;
    }

    void reload_uses_the_session_password() {
        QFETCH(bool, write_fails);
        // The store holds an older password; the user signs in with a new one and reloads before the
        // store has written it (or after it refused to).
        QVERIFY(preset_password(QStringLiteral("older")));
        fresh_window();
        QTRY_COMPARE(ui->login_password->text(), QStringLiteral("older"));
        QVERIFY(configure_store(kStoreDelayMs, write_fails));

        LogCapture log;
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        if (write_fails) QVERIFY(store_settled(*ui));
        QCOMPARE(std::get<2>(ui->get_creds()), QStringLiteral("pass"));

        provider->generate_catalogue(catalogue(3, 3, 3));
        provider->clear_request_log();
        ui->handle_reload();
        QTRY_COMPARE_WITH_TIMEOUT(ui->channels.size(), 9, 60000);
        QVERIFY(provider->request_count(QStringLiteral("password=pass")) >= 6);
        QCOMPARE(provider->request_count(QStringLiteral("password=older")), 0);

        QVERIFY(store_settled(*ui));
        QCOMPARE(log.count(QStringLiteral("password not remembered")), write_fails ? 1 : 0);
        QVERIFY(configure_store(0));
        QCOMPARE(stored_password(),
                 std::optional<QString>(write_fails ? QStringLiteral("older") : QStringLiteral("pass")));
    }

    void old_settings_password_whose_move_fails() {
        {
            QSettings settings = stored_settings();
            settings.setValue(QStringLiteral("xtream_host"), provider->server_url());
            settings.setValue(QStringLiteral("xtream_user"), QStringLiteral("user"));
            settings.setValue(QStringLiteral("xtream_pass"), QStringLiteral("pass"));
        }
        QVERIFY(configure_store(500, true));
        LogCapture log;
        fresh_window();
        // Out of the plain file at once, whatever the store says later.
        QSettings settings = stored_settings();
        settings.sync();
        QVERIFY(!settings.contains(QStringLiteral("xtream_pass")));
        QCOMPARE(ui->login_password->text(), QStringLiteral("pass"));

        QVERIFY(store_settled(*ui));
        QCOMPARE(log.count(QStringLiteral("Moved the stored password")), 0);
        QCOMPARE(log.count(QStringLiteral("could not be moved to the credential store")), 1);
        QCOMPARE(log.count(QStringLiteral("password not remembered")), 1);
        // It still signs in with it this session.
        QCOMPARE(std::get<2>(ui->get_creds()), QStringLiteral("pass"));
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
    }
};

int main(int argc, char** argv) {
    // First run: start again inside a private session bus served by the slow store.
    if (qEnvironmentVariableIsEmpty("VELTO_SLOW_STORE_SESSION")) {
        QCoreApplication app(argc, argv);
        QProcess session;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELTO_SLOW_STORE_SESSION"), QStringLiteral("1"));
        session.setProcessEnvironment(env);
        session.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args{QStringLiteral("--"), QStringLiteral(VELTO_SYSTEM_PYTHON),
                         QStringLiteral(VELTO_SOURCE_DIR "/tests/browser/slow_secret_service.py"), QStringLiteral("--"),
                         QCoreApplication::applicationFilePath()};
        args << QCoreApplication::arguments().mid(1);
        session.start(QStringLiteral("dbus-run-session"), args);
        if (!session.waitForFinished(-1) || session.exitStatus() != QProcess::NormalExit) return 1;
        return session.exitCode();
    }
    QApplication app(argc, argv);
    TestSigninSlowStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_signin_slow_store.moc"
