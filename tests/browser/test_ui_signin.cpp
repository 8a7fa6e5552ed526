/*
 * Drives the sign-in page of a real window against a local provider, from blank fields and
 * refusals to storage of the credentials, the progress line, Cancel, and loads that outlast a
 * logout or the window. One provider serves the whole run, while init() wipes the stored state,
 * resets the provider and opens a new window for each test and data row. Two tests need a process
 * of their own: they start this same program again with VELTO_CHILD_MODE set. main() then goes to
 * run_child_mode() instead of the tests, and the parent judges the child by its exit code and its
 * printed lines.
 */
#include <sys/resource.h>

#include <QAccessible>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>

#include "browser/credential_store.h"
#include "browser/ui.h"
#include "browser_fixture.h"
#include "images/image_loader.h"

using namespace velto;
using namespace velto::testing;

namespace {

// Expected for a wrong password, for HTTP 401 and for an account status without a message of its
// own. It is compared whole, line break included.
const QString kWrongCredentials =
    QStringLiteral("Wrong username or password.\nIf you're a new user, please register via our website first.");

// The status goes in as the server spelled it, so "BaNnEd" must come back as "BaNnEd" although the
// page recognises it whatever its case.
QString account_status_message(const QString& status) {
    return QStringLiteral("Your account is %1. Please contact support or register a new account on our website.")
        .arg(status);
}

// The defaults add up to 12 + 30 + 8 = 50 records, a total that several tests compare with.
// Changing a default means changing those numbers too.
CatalogueShape small_catalogue(int live = 12, int movies = 30, int series = 8) {
    CatalogueShape shape;
    shape.live = live;
    shape.movies = movies;
    shape.series = series;
    shape.categories_per_section = 4;
    return shape;
}

// Modes in which the test program runs as a separate application (to quit it, or to run it without a
// credential store). Returns -1 when not started in such a mode.
int run_child_mode(int argc, char** argv);

}  // namespace

// The provider lives as long as the test run, the window only as long as one test. Tests about
// what a start reads close the window first, prepare the stored state, then open a new one.
class TestUiSignin : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider;
    std::unique_ptr<UI> ui;

    void fresh_window() {
        // When a window is still open, the new one is built before the assignment destroys the old
        // one. A test that needs the old window gone before the next start calls ui.reset() first.
        ui = std::make_unique<UI>();
        ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(ui.get()));
    }

    // Relies on the user and password that init() gave the provider. A test that changes them must
    // fill in the login itself.
    void sign_in_ok() {
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
    }

private slots:
    void initTestCase() {
        prepare_app_paths();
        // An uninstalled run finds its artwork in the working directory; the screenshots show the logo.
        QVERIFY(QDir::setCurrent(QStringLiteral(VELTO_SOURCE_DIR "/resources")));
        provider = std::make_unique<LocalProvider>();
        QVERIFY(provider->start());
    }

    // Runs before every data row as well. The order matters: the stored state is cleared before
    // the window is opened, because the window reads it at start. Faults are cleared here too,
    // since a test that fails halfway leaves its own behind on the shared provider.
    void init() {
        clear_stored_state();
        provider->clear_faults();
        provider->set_credentials(QStringLiteral("user"), QStringLiteral("pass"));
        provider->set_user_info({{QStringLiteral("status"), QStringLiteral("Active")},
                                 {QStringLiteral("exp_date"), QStringLiteral("1893456000")}});
        provider->generate_catalogue(small_catalogue());
        // Several tests compare the number of requests with zero, so the log starts empty just
        // before the window opens.
        provider->clear_request_log();
        fresh_window();
    }

    // Runs after a failed test as well, so no window lives on into the next test.
    void cleanup() { ui.reset(); }

    void logo_follows_the_working_directory() {
        // Finds the logo in either form, as a picture or as the replacement text. It looks through
        // the current window at each call, which matters because fresh_window() below destroys the
        // label found first.
        const auto logo_label = [this]() -> QLabel* {
            for (QLabel* label : ui->login_page->findChildren<QLabel*>())
                if (!label->pixmap().isNull() || label->text() == QStringLiteral("VELTO TV")) return label;
            return nullptr;
        };
        QLabel* logo = logo_label();
        QVERIFY(logo);
        QVERIFY(!logo->pixmap().isNull());
        QVERIFY(logo->pixmap().width() <= 150 && logo->pixmap().height() <= 150);

        // Looked up afresh: started from another directory, the page shows the text instead.
        const QString resources = QDir::currentPath();
        // A new, empty directory, so there is no artwork to find in it.
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        fresh_window();
        // Restored before the checks, because a failing check leaves the test at once and the
        // later tests would then run in a directory that has been deleted. The window has already
        // looked for its logo by now.
        QVERIFY(QDir::setCurrent(resources));
        logo = logo_label();
        QVERIFY(logo);
        QVERIFY(logo->pixmap().isNull());
        QCOMPARE(logo->text(), QStringLiteral("VELTO TV"));
    }

    // Each row leaves one field blank and fills the other two, so each field is shown to be
    // required by itself. Spaces and a tab count as blank.
    void blank_fields_are_refused_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("server blank") << "   "
                                      << "user"
                                      << "pass";
        QTest::newRow("user empty") << "http://127.0.0.1:1"
                                    << ""
                                    << "pass";
        QTest::newRow("password blanks") << "http://127.0.0.1:1"
                                         << "user"
                                         << " \t ";
    }

    void blank_fields_are_refused() {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        fill_login(*ui, host, user, password);
        // Has to exist before the click, since the click is what brings up the message box.
        ModalCatcher catcher;
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        QTRY_COMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen[0].title, QStringLiteral("Login Error"));
        QCOMPARE(catcher.seen[0].text, QStringLiteral("Please fill in all Xtream credentials."));
        QVERIFY(ui->login_submit_btn->isEnabled());
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("LOGIN"));
        // Refused input is not stored, whereas a sign-in that the server turns down does store
        // what was typed.
        QVERIFY(!stored_settings().contains(QStringLiteral("xtream_host")));
        // The expected value is an optional that holds an empty text, which differs from an
        // optional without a value.
        QCOMPARE(stored_password(), std::optional<QString>(QString()));
        // Gives a request that was started by mistake time to arrive before the log is counted.
        QTest::qWait(300);
        QCOMPARE(provider->request_log().size(), 0);
    }

    // Each row pairs one refusal with the single place where it is reported: the label on the page
    // or a message box, not both.
    void failed_sign_in_outcomes_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("fault");  // Fault::Kind on the account request
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fault_text");
        QTest::addColumn<QString>("error_label");  // empty: the label stays hidden
        QTest::addColumn<QString>("box_title");    // empty: no message box

        const int none = int(Fault::Kind::None);
        const int auth_zero = int(Fault::Kind::AuthZero);
        QTest::newRow("wrong password") << "nope" << none << 0 << "" << kWrongCredentials << "";
        QTest::newRow("http 401") << "pass" << int(Fault::Kind::Status) << 401 << "" << kWrongCredentials << "";
        // Banned and disabled accounts have their own message. These two rows use odd spellings to
        // show that the match ignores case while the text shown keeps the server's spelling.
        QTest::newRow("banned, mixed case")
            << "pass" << auth_zero << 0 << "BaNnEd" << account_status_message("BaNnEd") << "";
        QTest::newRow("disabled, upper case")
            << "pass" << auth_zero << 0 << "DISABLED" << account_status_message("DISABLED") << "";
        // An account status other than banned or disabled falls back to the wrong-credentials text
        // and is not named to the user.
        QTest::newRow("other status") << "pass" << auth_zero << 0 << "Expired" << kWrongCredentials << "";
        QTest::newRow("isp redirection") << "pass" << int(Fault::Kind::RedirectChain) << 0 << ""
                                         << ""
                                         << "Internet Issue Detected";
    }

    // Runs one refused sign-in and checks all that it leaves behind: the page, the button, the
    // empty catalogue, the label or the box, and what the password field tells a screen reader.
    void failed_sign_in_outcomes() {
        QFETCH(QString, password);
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(QString, fault_text);
        QFETCH(QString, error_label);
        QFETCH(QString, box_title);

        // The row without a fault needs none: its password differs from the one the provider
        // knows, so the provider refuses by itself.
        if (fault != int(Fault::Kind::None)) {
            Fault f;
            f.kind = Fault::Kind(fault);
            f.status = status;
            f.text = fault_text;
            provider->set_fault(QStringLiteral("account"), f);
        }
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), password);
        ModalCatcher catcher;
        // True here means that the load has ended, not that the sign-in worked. The checks below
        // tell which it was.
        QVERIFY(press_login_and_wait(*ui));
        // Leaves time for an unwanted message box to open, as some rows expect none at all.
        QTest::qWait(200);

        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("LOGIN"));
        QVERIFY(ui->channels.isEmpty());
        // The account answer is kept even when it is a refusal.
        QVERIFY(ui->current_user_data.has_value());
        // The catalogue is never asked for once the account answer says no.
        QCOMPARE(provider->request_count(QStringLiteral("get_live_streams")), 0);

        if (error_label.isEmpty()) {
            QVERIFY(ui->login_error_lbl->isHidden());
        } else {
            QVERIFY(ui->login_error_lbl->isVisible());
            QCOMPARE(ui->login_error_lbl->text(), error_label);
            // Heard as well as seen: the keyboard is on the password, which says why.
            QCOMPARE(ui->focusWidget(), ui->login_password);
            QCOMPARE(QAccessible::queryAccessibleInterface(ui->login_password)->text(QAccessible::Description),
                     error_label);
        }
        if (box_title.isEmpty()) {
            QCOMPARE(catcher.seen.size(), 0);
        } else {
            QTRY_COMPARE(catcher.seen.size(), 1);
            QCOMPARE(catcher.seen[0].title, box_title);
            // The provider redirects to itself, so the address in the text is its own, followed by
            // the path of the landing page.
            const QString expected = QStringLiteral(
                                         "Your ISP is redirecting your connection to a landing page.\n\nRedirect "
                                         "URL: %1\n\nThis usually means your quota is finished or the IPTV "
                                         "service is blocked. Please check your internet or try using a VPN.")
                                         .arg(provider->server_url() + QStringLiteral("/redirection/landing.html"));
            QCOMPARE(catcher.seen[0].text, expected);
        }
        if (QTest::currentDataTag() == QByteArray("wrong password")) {
            ui->grab().save(artifact_path(QStringLiteral("login_page_error.png")));
        }
        // ... until the credentials are changed.
        if (!error_label.isEmpty()) {
            // One typed character is enough of a change: the reason must be gone from the field's
            // description right after it.
            QTest::keyClick(ui->login_password, Qt::Key_X);
            QCOMPARE(ui->login_password->accessibleDescription(), QString());
        }
    }

    // Calls finish_load() directly with a made-up account answer, because the provider's own
    // landing address has no credentials in it.
    void redirect_url_is_shown_masked() {
        // A landing address that repeats the credentials must not show the password.
        UI& w = *ui;
        ModalCatcher catcher;
        QJsonObject redirected{
            {QStringLiteral("error"), QStringLiteral("ISP_REDIRECTION")},
            {QStringLiteral("url"), QStringLiteral("http://isp.example/redirection?u=http://s:1/"
                                                   "player_api.php?username=user&password=hunter2")}};
        // The window's number and the one passed to finish_load() have to agree, or the result
        // would count as that of an older load and be dropped before any box was shown.
        w.load_generation = 7;
        w.finish_load({}, QStringLiteral("xtream"), QJsonValue(redirected), 7);
        // Checked without waiting: the box has been shown by the time finish_load() returns.
        QCOMPARE(catcher.seen.size(), 1);
        // The password must be gone and the mask must be there. The second check rules out a text
        // that merely leaves the address out.
        QVERIFY(!catcher.seen[0].text.contains(QStringLiteral("hunter2")));
        QVERIFY(catcher.seen[0].text.contains(QStringLiteral("***")));
    }

    // A sign-in that brings an empty catalogue warns, stays on the login page and leaves the
    // earlier catalogue in place.
    void empty_catalogue_keeps_the_previous_one() {
        sign_in_ok();
        const int before = ui->channels.size();
        QCOMPARE(before, 50);
        // Holding the record keeps it alive, so its address cannot be reused. The pointer
        // comparison at the end then proves that the list still has the same record and not an
        // equal one loaded again.
        const ChannelPtr first = ui->channels.first();

        provider->generate_catalogue(small_catalogue(0, 0, 0));
        // The fields keep their contents through a logout, so LOGIN can be pressed without filling
        // them in again.
        ui->logout();
        ModalCatcher catcher;
        QVERIFY(press_login_and_wait(*ui));
        QTRY_COMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen[0].title, QStringLiteral("Warning"));
        QCOMPARE(catcher.seen[0].text,
                 QStringLiteral("No channels found or connection failed. Please check your credentials."));
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QCOMPARE(ui->channels.size(), before);
        QVERIFY(ui->channels.first() == first);
    }

    void success_lands_on_home_with_expiry_data() {
        QTest::addColumn<QJsonValue>("exp_date");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        // Seconds since the epoch, midnight UTC on 2030-01-01. The expected text is worked out in
        // local time: west of Greenwich it reads 2029-12-31, so a fixed date here would fail in
        // some time zones.
        const qint64 when = 1893456000;
        const QString date = QDateTime::fromSecsSinceEpoch(when).toString(QStringLiteral("yyyy-MM-dd"));
        QTest::newRow("date") << QJsonValue(QString::number(when)) << "Active"
                              << QStringLiteral("Current playlist expires: %1").arg(date);
        // Servers may send the date as a JSON number or as text; both must give the same line.
        QTest::newRow("date as number") << QJsonValue(double(when)) << "Active"
                                        << QStringLiteral("Current playlist expires: %1").arg(date);
        // The word null sent as text means that there is no end date, so the line gives the status
        // and "Unlimited".
        QTest::newRow("null text") << QJsonValue(QStringLiteral("null")) << "Trial"
                                   << QStringLiteral("Status: Trial (Unlimited)");
        QTest::newRow("empty") << QJsonValue(QString()) << "Active" << QStringLiteral("Status: Active (Unlimited)");
        // A date that cannot be read is not taken for an unlimited account: the line gives the
        // status alone.
        QTest::newRow("not a number") << QJsonValue(QStringLiteral("soon")) << "Active"
                                      << QStringLiteral("Status: Active");
    }

    void success_lands_on_home_with_expiry() {
        QFETCH(QJsonValue, exp_date);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        // Replaces the account data from init(). It has to come before the sign-in, whose account
        // answer carries it.
        provider->set_user_info({{QStringLiteral("status"), status}, {QStringLiteral("exp_date"), exp_date}});
        QCOMPARE(ui->expiry_lbl->text(), QStringLiteral("Current playlist expires: Loading..."));

        // Blanks around the fields are not part of what is sent or stored.
        fill_login(*ui, QStringLiteral("  ") + provider->server_url() + QStringLiteral(" "), QStringLiteral(" user"),
                   QStringLiteral("pass  "));
        // A bare click rather than press_login_and_wait(), so that the state between the press and
        // the end of the load can be checked.
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("Connecting..."));
        QVERIFY(!ui->login_submit_btn->isEnabled());
        // The button becomes enabled again when the load ends, which makes it the sign to wait
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(ui->login_submit_btn->isEnabled(), 60000);

        QVERIFY(on_home_page(*ui));
        QCOMPARE(ui->channels.size(), 50);
        QCOMPARE(ui->expiry_lbl->text(), expected);
        QCOMPARE(ui->current_view_type, QStringLiteral("home"));
        QVERIFY(ui->sidebar_frame->isHidden());
        // Home lists nothing: the three special rows, all at zero.
        QCOMPARE(ui->cat_list->count(), 3);
        QCOMPARE(ui->cat_list->item(2)->text(), QStringLiteral("All (0)"));
        if (QTest::currentDataTag() == QByteArray("date"))
            ui->grab().save(artifact_path(QStringLiteral("home_page.png")));
    }

    // Enter in a field signs in as LOGIN does, once: more Enters while the load runs start nothing.
    void enter_in_a_field_signs_in() {
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        // The live categories are asked for once per load, so this count going up by one shows
        // that exactly one load ran.
        const int before = provider->request_count(QStringLiteral("get_live_categories"));
        ui->login_password->setFocus();
        QTest::keyClick(ui->login_password, Qt::Key_Return);
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("Connecting..."));
        QVERIFY(!ui->login_submit_btn->isEnabled());
        QTest::keyClick(ui->login_password, Qt::Key_Return);
        // The keypad's Enter is a different key code from Return, so it is tried as well, and from
        // another field.
        QTest::keyClick(ui->login_host, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY_WITH_TIMEOUT(ui->login_submit_btn->isEnabled(), 60000);
        QVERIFY(on_home_page(*ui));
        QCOMPARE(provider->request_count(QStringLiteral("get_live_categories")), before + 1);
        QCOMPARE(ui->focusWidget(), ui->tile_live);  // not the LOGIN button, which went away
    }

    void credentials_are_stored_where_they_belong() {
        // The letter outside ASCII shows that the password survives both the request and the
        // credential store unchanged.
        const QString secret = QStringLiteral("s3cr3t-Pässword");
        provider->set_credentials(QStringLiteral("user"), secret);
        fill_login(*ui, QStringLiteral(" ") + provider->server_url(), QStringLiteral("user "), QStringLiteral("wrong"));
        QVERIFY(press_login_and_wait(*ui));  // a failed sign-in still stores what was typed
        QCOMPARE(ui->login_error_lbl->text(), kWrongCredentials);
        // The credential store is written in the background, so its contents can be compared only
        // after the write has ended.
        QVERIFY(store_settled(*ui));
        QCOMPARE(stored_password(), std::optional<QString>(QStringLiteral("wrong")));

        // The blank in front must be removed before sending: the provider knows the password
        // without it, and this sign-in has to work.
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral(" ") + secret);
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        QVERIFY(store_settled(*ui));

        QSettings settings = stored_settings();
        QCOMPARE(settings.value(QStringLiteral("xtream_host")).toString(), provider->server_url());
        QCOMPARE(settings.value(QStringLiteral("xtream_user")).toString(), QStringLiteral("user"));
        QCOMPARE(stored_password(), std::optional<QString>(secret));
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        // Shows first that the file really holds the saved settings. On an empty file the two
        // checks below would pass without proving anything.
        QVERIFY(raw.contains("xtream_user"));
        // Searches for the plain ASCII start of the password, which does not depend on how the
        // file would write the other letters.
        QVERIFY(!raw.contains("s3cr3t"));
        QVERIFY(!raw.contains("xtream_pass"));

        // The next start shows all three, and signs in only when asked.
        ui.reset();
        // Cleared while no window exists, so that whatever is logged from here on comes from the
        // new start.
        provider->clear_request_log();
        fresh_window();
        QCOMPARE(ui->login_host->text(), provider->server_url());
        QCOMPARE(ui->login_username->text(), QStringLiteral("user"));
        // The server and user are there at once from the settings file, but the password comes
        // from the credential store and arrives later, hence the wait.
        QTRY_COMPARE(ui->login_password->text(), secret);
        QCOMPARE(ui->login_password->echoMode(), QLineEdit::Password);
        QTest::qWait(300);
        QCOMPARE(provider->request_log().size(), 0);
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        ui->grab().save(artifact_path(QStringLiteral("login_page.png")));
    }

    // Follows a password from the settings file to the credential store: the key is gone from the
    // file when the window is up, the password is usable straight away, and the next start gets it
    // from the store.
    void old_password_key_moves_to_the_credential_store() {
        // The old key is dealt with at start, so it has to be written while no window is open.
        ui.reset();
        {
            QSettings settings = stored_settings();
            settings.setValue(QStringLiteral("xtream_host"), provider->server_url());
            settings.setValue(QStringLiteral("xtream_user"), QStringLiteral("user"));
            settings.setValue(QStringLiteral("xtream_pass"), QStringLiteral("pass"));
            settings.sync();
        }
        // Listens before the window is built, because the move begins during the start.
        LogCapture log;
        fresh_window();
        QSettings settings = stored_settings();
        QVERIFY(!settings.contains(QStringLiteral("xtream_pass")));
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // In the file the old entry would be a line that ends with the password, so the line break
        // is part of the search.
        QVERIFY(!file.readAll().contains("pass\n"));
        // No waiting here, unlike at a later start: the value was taken from the old key, not
        // asked from the store.
        QCOMPARE(ui->login_password->text(), QStringLiteral("pass"));
        QCOMPARE(std::get<2>(ui->get_creds()), QStringLiteral("pass"));
        QVERIFY(store_settled(*ui));
        // Exactly one report, counted after the store has settled, as the move is complete only
        // then.
        QCOMPARE(log.count(QStringLiteral("Moved the stored password from the settings file")), 1);
        QCOMPARE(stored_password(), std::optional<QString>(QStringLiteral("pass")));
        // A later start still finds it.
        ui.reset();
        fresh_window();
        QTRY_COMPARE(ui->login_password->text(), QStringLiteral("pass"));
    }

    // An empty old key holds no password: it goes, and the password already in the credential store stays.
    void an_empty_old_password_key_leaves_the_stored_password() {
        ui.reset();
        {
            CredentialStore store;
            // Stays without a value until the store has answered, which keeps "no answer yet"
            // apart from "the write failed".
            std::optional<bool> written;
            store.write_password(QStringLiteral("K33p-Me"), nullptr, [&](bool ok) { written = ok; });
            // Runs the event loop while it waits, so the callback can arrive. The store object
            // must live until then, which is why the wait is inside this block.
            QVERIFY(QTest::qWaitFor([&] { return written.has_value(); }, 30000));
            QVERIFY(*written);
            QSettings settings = stored_settings();
            settings.setValue(QStringLiteral("xtream_host"), provider->server_url());
            settings.setValue(QStringLiteral("xtream_user"), QStringLiteral("user"));
            settings.setValue(QStringLiteral("xtream_pass"), QStringLiteral(""));
            settings.sync();
            // Makes sure the key is really in the file. Otherwise its absence after the start
            // would prove nothing.
            QVERIFY(settings.contains(QStringLiteral("xtream_pass")));
        }
        LogCapture log;
        fresh_window();
        QVERIFY(store_settled(*ui));
        QVERIFY(!stored_settings().contains(QStringLiteral("xtream_pass")));
        QCOMPARE(stored_password(), std::optional<QString>(QStringLiteral("K33p-Me")));
        QTRY_COMPARE(ui->login_password->text(), QStringLiteral("K33p-Me"));
        QCOMPARE(std::get<2>(ui->get_creds()), QStringLiteral("K33p-Me"));
        // Nothing was moved, so the log must not claim it.
        QCOMPARE(log.count(QStringLiteral("Moved the stored password")), 0);
    }

    // A settings file that cannot be written keeps the old key: the log says the move did not complete, never
    // that the password moved.
    void an_old_password_key_that_cannot_be_removed_is_reported() {
        ui.reset();
        QString file_name;
        {
            QSettings settings = stored_settings();
            settings.setValue(QStringLiteral("xtream_host"), provider->server_url());
            settings.setValue(QStringLiteral("xtream_pass"), QStringLiteral("St1ll-H3re"));
            settings.sync();
            // Kept so that the file can be read back below while writing it is impossible.
            file_name = settings.fileName();
        }
        LogCapture log;
        {
            // A file size limit of nothing makes every write of the settings file fail, as a read-only file or
            // a full disk does (and it holds for root too). Lifted at the end of the block, whatever happens.
            std::signal(SIGXFSZ, SIG_IGN);
            // Works together with the ignored SIGXFSZ above: a write beyond the limit would
            // normally end the process with that signal, but with the signal ignored the write
            // just fails with an error.
            struct NoFileWrites {
                rlimit old_limit{};
                NoFileWrites() {
                    getrlimit(RLIMIT_FSIZE, &old_limit);
                    rlimit none = old_limit;
                    // Lowers the soft limit alone. The hard limit stays as it was, which is what
                    // lets an ordinary user raise the soft one again afterwards.
                    none.rlim_cur = 0;
                    setrlimit(RLIMIT_FSIZE, &none);
                }
                // The limit holds for the whole process, so leaving it in place would also make
                // the screenshots and settings of the later tests fail.
                ~NoFileWrites() { setrlimit(RLIMIT_FSIZE, &old_limit); }
            } no_file_writes;
            fresh_window();
            // Still inside the block: the attempt to remove the key has to end while writing is
            // impossible.
            QVERIFY(store_settled(*ui));
            QFile file(file_name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("St1ll-H3re"));
        }
        // The credential store did take the password, so until the key can be removed it is in
        // both places and not lost.
        QCOMPARE(stored_password(), std::optional<QString>(QStringLiteral("St1ll-H3re")));
        QCOMPARE(log.count(QStringLiteral("Moved the stored password")), 0);
        QVERIFY2(log.contains(QStringLiteral("the move did not complete: the password is still in the settings file")),
                 qPrintable(log.joined()));
        QVERIFY2(log.contains(QStringLiteral("could not be removed from the settings file")), qPrintable(log.joined()));
    }

    // The rows hold values of different types, hence the QVariant column: a list, a text, a number
    // and nothing.
    void stored_lists_are_read_at_start_data() {
        QTest::addColumn<QVariant>("recent");
        QTest::addColumn<QStringList>("expected_recent");
        const QString a = QStringLiteral("http://h/movie/u/***/1.mp4");
        const QString b = QStringLiteral("http://h/movie/u/***/2.mp4");
        QTest::newRow("list") << QVariant(QStringList{a, b}) << QStringList{a, b};
        // The settings file gives a one-item list back as a plain text.
        QTest::newRow("one item, read back as text") << QVariant(a) << QStringList{a};
        // A number is neither a list nor a text, so it reads as an empty list and not as one entry
        // "42".
        QTest::newRow("not a list") << QVariant(42) << QStringList{};
        QTest::newRow("absent") << QVariant() << QStringList{};
    }

    void stored_lists_are_read_at_start() {
        QFETCH(QVariant, recent);
        QFETCH(QStringList, expected_recent);
        ui.reset();
        {
            QSettings settings = stored_settings();
            // The "absent" row carries an invalid QVariant, for which the key is not written at
            // all.
            if (recent.isValid()) settings.setValue(QStringLiteral("recently_viewed"), recent);
            settings.setValue(QStringLiteral("favorites"), QStringList{QStringLiteral("f1"), QStringLiteral("f2")});
            // A single text again, as a one-item list comes back from the file. It must become a
            // set with that one entry.
            settings.setValue(QStringLiteral("watched_episodes"), QStringLiteral("77"));
            settings.sync();
        }
        fresh_window();
        // The recent list is compared in order. The other two are sets, whose order does not
        // count.
        QCOMPARE(ui->recently_viewed, expected_recent);
        QCOMPARE(ui->favorites, (QSet<QString>{QStringLiteral("f1"), QStringLiteral("f2")}));
        QCOMPARE(ui->watched_episodes, QSet<QString>{QStringLiteral("77")});
    }

    // A logout changes the page but forgets nothing: the password field, the stored user and the
    // loaded catalogue all stay.
    void logout_returns_to_the_login_page() {
        sign_in_ok();
        const ChannelList before = ui->channels;
        QTest::mouseClick(ui->tile_playlist, Qt::LeftButton);
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QVERIFY(ui->nav_frame->isHidden());
        QVERIFY(ui->body_frame->isHidden());
        QCOMPARE(ui->focusWidget(), ui->login_host);
        QCOMPARE(ui->login_password->text(), QStringLiteral("pass"));
        // The lists hold shared pointers, so being equal means holding the very same records.
        QVERIFY(ui->channels == before);
        QCOMPARE(std::get<2>(ui->get_creds()), QStringLiteral("pass"));
        QCOMPARE(stored_settings().value(QStringLiteral("xtream_user")).toString(), QStringLiteral("user"));
    }

    void result_of_an_older_load_is_dropped() {
        // Account A is signed in; its reload answers late, after the user signed in to account B. Signing out
        // cancelled it: it goes no further than its late account answer and reports nothing.
        LocalProvider other;
        // A second server with its own account. Its 3 + 4 + 2 = 9 records cannot be mistaken for
        // the 50 first loaded from account A or the 60 it offers next.
        QVERIFY(other.start());
        other.set_credentials(QStringLiteral("bob"), QStringLiteral("builder"));
        other.generate_catalogue(small_catalogue(3, 4, 2));

        sign_in_ok();
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        // Four seconds, so that the answer for account A is still due while account B signs in.
        slow.delay_ms = 4000;
        provider->set_fault(QStringLiteral("account"), slow);
        provider->generate_catalogue(small_catalogue(20, 20, 20));
        // Cleared after the first sign-in, whose own category request would spoil the count of
        // zero below.
        provider->clear_request_log();
        LogCapture log;
        ui->handle_reload();
        ui->logout();
        fill_login(*ui, other.server_url(), QStringLiteral("bob"), QStringLiteral("builder"));
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        // Whichever answer comes first, only account B's catalogue may end up on display.
        QTRY_COMPARE_WITH_TIMEOUT(ui->channels.size(), 9, 60000);
        QVERIFY(on_home_page(*ui));

        // Account A's load has ended once nothing runs any more; it never asked for A's catalogue.
        QTRY_COMPARE_WITH_TIMEOUT(UI::running_loads_for_testing(), 0, 20000);
        // Waits a little longer for a result that might still be on its way to the window.
        QTest::qWait(1000);
        QCOMPARE(provider->request_count(QStringLiteral("action=get_live_categories")), 0);
        QCOMPARE(ui->channels.size(), 9);
        QVERIFY(on_home_page(*ui));
        QVERIFY(log.contains(QStringLiteral("DEBUG: Catalogue load cancelled by the user")));
        QVERIFY(ui->login_submit_btn->isEnabled());
    }

    // While the catalogue loads, a line under LOGIN says what and how far, with a Cancel beside it; the
    // window hears of it in load order, ending with the last list's count, and the line goes when done.
    void progress_line_during_sign_in() {
        provider->generate_catalogue(small_catalogue(12, 600, 8));
        // Taken after the catalogue has been generated, since that is what decides the size of the
        // answer.
        const qint64 movie_bytes = provider->action_body(QStringLiteral("get_vod_streams")).size();
        Fault steady;
        steady.kind = Fault::Kind::SlowSteady;
        // Cuts the movie list into about 40 pieces, one every 50 ms, so 40 x 50 ms gives the two
        // seconds. A list of 80000 bytes would go out 2000 at a time. The lower bound of 1
        // prevents pieces of no bytes when the answer is shorter than 40.
        steady.bytes = std::max<qint64>(1, movie_bytes / 40);
        steady.delay_ms = 50;  // about two seconds of movies
        provider->set_fault(QStringLiteral("get_vod_streams"), steady);
        // Connected before the click, so that the first report of the load is recorded too.
        QSignalSpy spy(ui->worker_signals.get(), &WorkerSignals::load_progress);

        QVERIFY(!ui->login_progress_frame->isVisible());
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        QVERIFY(ui->login_progress_frame->isVisible());
        QVERIFY(ui->login_cancel_btn->isVisible() && ui->login_cancel_btn->isEnabled());
        QCOMPARE(ui->login_cancel_btn->text(), QStringLiteral("Cancel"));
        QVERIFY(!ui->login_cancel_btn->accessibleName().isEmpty());
        // The number must not start with 0, so a line that still says "… 0" does not count as
        // partway.
        const QRegularExpression partway(QStringLiteral("^Loading movies… [1-9][0-9]*$"));
        QTRY_VERIFY_WITH_TIMEOUT(partway.match(ui->login_progress_lbl->text()).hasMatch(), 30000);
        const QString seen = ui->login_progress_lbl->text();
        // A screen reader says the line itself, and what it is.
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(ui->login_progress_lbl);
        QVERIFY(line != nullptr);
        QVERIFY2(partway.match(line->text(QAccessible::Name)).hasMatch(), qPrintable(line->text(QAccessible::Name)));
        QCOMPARE(line->text(QAccessible::Description), QStringLiteral("Loading progress"));
        // The line sits below LOGIN, inside the page's column.
        QVERIFY(ui->login_progress_frame->mapTo(ui->login_page, QPoint(0, 0)).y() >
                ui->login_submit_btn->mapTo(ui->login_page, QPoint(0, 0)).y());
        QGuiApplication::primaryScreen()->grabWindow(0).save(artifact_path(QStringLiteral("login_progress.png")));

        QTRY_VERIFY_WITH_TIMEOUT(ui->login_submit_btn->isEnabled(), 60000);
        QVERIFY(on_home_page(*ui));
        QVERIFY(!ui->login_progress_frame->isVisible());
        QVERIFY(ui->login_progress_lbl->text().isEmpty());

        QVERIFY2(spy.size() >= 9, qPrintable(QString::number(spy.size())));
        // Stages may repeat, as a list reports several times, but they must never go back. Each
        // report also carries the number of the current load.
        int stage = 0;
        for (const QList<QVariant>& args : spy) {
            const auto p = args.at(0).value<LoadProgress>();
            QVERIFY(int(p.stage) >= stage);
            stage = int(p.stage);
            QCOMPARE(args.at(1).toULongLong(), ui->load_generation);
        }
        const auto last = spy.last().at(0).value<LoadProgress>();
        // The series come last, so the final report is theirs, marked done and with the 8 series
        // generated above.
        QCOMPARE(last.stage, LoadProgress::Stage::Series);
        QVERIFY(last.done);
        QCOMPARE(last.records, 8);
        Q_UNUSED(seen);
    }

    // Cancel during any of the six calls: the page is usable at once, the loader thread ends, the server
    // sees the connection go, nothing of the stopped load arrives, and the next LOGIN works.
    void cancel_during_each_call_data() {
        // Each row names the call to hold up and the start of the line shown meanwhile. For lists
        // the text ends in a blank, with a count after it; the test uses that blank to tell the
        // two kinds apart.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("line");  // what the progress line says meanwhile
        QTest::newRow("account") << "account"
                                 << "Checking account…";
        QTest::newRow("live categories") << "get_live_categories"
                                         << "Loading live categories…";
        QTest::newRow("live channels") << "get_live_streams"
                                       << "Loading live channels… ";
        QTest::newRow("movie categories") << "get_vod_categories"
                                          << "Loading movie categories…";
        QTest::newRow("movies") << "get_vod_streams"
                                << "Loading movies… ";
        QTest::newRow("series categories") << "get_series_categories"
                                           << "Loading series categories…";
        QTest::newRow("series") << "get_series"
                                << "Loading series… ";
    }
    void cancel_during_each_call() {
        QFETCH(QString, action);
        QFETCH(QString, line);
        provider->generate_catalogue(small_catalogue(200, 300, 200));
        // The trailing blank marks a list: "Loading movies… " is one, "Checking account…" is not.
        const bool list = line.endsWith(QLatin1Char(' '));
        Fault f;
        if (list) {  // bytes keep arriving while Cancel is pressed
            f.kind = Fault::Kind::SlowSteady;
            // 64 bytes every 20 ms is about 3 KB a second, slow enough for the list to be still
            // arriving when Cancel is pressed.
            f.bytes = 64;
            f.delay_ms = 20;
        } else {  // the answer never comes
            f.kind = Fault::Kind::Slow;
            f.delay_ms = 60000;
        }
        provider->set_fault(action, f);
        LogCapture log;
        ModalCatcher catcher;
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        // Picture downloads of an earlier sign-in use the same provider; let them end first.
        QTRY_COMPARE_WITH_TIMEOUT(provider->open_connections(), 0, 30000);
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ui->login_progress_lbl->text().startsWith(line), 30000);
        // Waits until the count has left zero, so that Cancel comes in the middle of the records
        // and not before the first one.
        if (list) QTRY_VERIFY_WITH_TIMEOUT(!ui->login_progress_lbl->text().endsWith(QLatin1String("… 0")), 30000);
        // Shows that the counter does see this load. Only then does the zero after Cancel mean
        // that it has ended.
        QCOMPARE(UI::running_loads_for_testing(), 1);

        QTest::mouseClick(ui->login_cancel_btn, Qt::LeftButton);
        // At once: the page is as before the press.
        QVERIFY(ui->login_submit_btn->isEnabled());
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("LOGIN"));
        QVERIFY(!ui->login_progress_frame->isVisible());
        QVERIFY(!ui->login_error_lbl->isVisible());
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        // Soon: the thread has ended and its connection is closed.
        QTRY_COMPARE_WITH_TIMEOUT(UI::running_loads_for_testing(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(provider->open_connections(), 0, 5000);
        // Gives a result of the stopped load time to turn up before the checks that there is none.
        QTest::qWait(200);
        QVERIFY(catcher.seen.isEmpty());
        QVERIFY(ui->channels.isEmpty());
        QVERIFY(!ui->login_progress_frame->isVisible());
        QVERIFY(log.has_line(QStringLiteral("DEBUG: Catalogue load cancelled by the user")));

        provider->clear_faults();
        // The fields were left as they were by Cancel, so LOGIN is pressed again without filling
        // them in.
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        // All of the catalogue generated above: 200 + 300 + 200.
        QCOMPARE(ui->channels.size(), 700);
    }

    void closing_the_window_during_a_load_drops_its_result() {
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        // Long enough to close the window while the answer is due, and shorter than the 1500 ms
        // waited afterwards, so the load ends within this test.
        slow.delay_ms = 800;
        provider->set_fault(QStringLiteral("get_series"), slow);
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        // The text "action=get_series" is also the beginning of "action=get_series_categories", so
        // the first count includes the second. After the categories request it is 1 against 1; the
        // request for the series itself makes it 2 against 1, and only then is the window closed.
        QTRY_VERIFY_WITH_TIMEOUT(provider->request_count(QStringLiteral("action=get_series")) >
                                     provider->request_count(QStringLiteral("action=get_series_categories")),
                                 30000);
        ui.reset();
        // The loader finishes after the window is gone; its result must go nowhere.
        QTest::qWait(1500);
        fresh_window();
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
    }

    // Each row holds up a different kind of work with a fault, so that it is still unfinished when
    // the child closes its window.
    void quitting_during_work_ends_the_process_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("fault_key");
        QTest::addColumn<int>("fault");
        QTest::newRow("account request pending") << "quit-during-load"
                                                 << "account" << int(Fault::Kind::Slow);
        QTest::newRow("catalogue streaming in") << "quit-during-load"
                                                << "get_vod_streams" << int(Fault::Kind::SlowSteady);
        QTest::newRow("images downloading") << "quit-during-images"
                                            << "image" << int(Fault::Kind::Slow);
    }

    // Closes the window of a separate process while requests are unfinished. The process must end
    // by itself, with code 0 and through the normal end of its event loop.
    void quitting_during_work_ends_the_process() {
        QFETCH(QString, mode);
        QFETCH(QString, fault_key);
        QFETCH(int, fault);
        ui.reset();
        Fault f;
        f.kind = Fault::Kind(fault);
        // The delay means different things: for a steady stream it is the pause between pieces,
        // for a slow answer the wait before it comes. 20 seconds is far beyond the moment when the
        // child closes its window.
        f.delay_ms = f.kind == Fault::Kind::SlowSteady ? 50 : 20000;
        provider->set_fault(fault_key, f);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELTO_CHILD_MODE"), mode);
        env.insert(QStringLiteral("VELTO_CHILD_SERVER"), provider->server_url());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        // Starts this same program. The variable set above is what makes its main() take the child
        // path.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(40000);
        const QByteArray output = child.readAll();
        // Comes before the checks, because a failing check returns at once and the child would
        // still be running.
        if (!ended) child.kill();
        QVERIFY2(ended, output.constData());
        // Checked before the exit code, which has a meaning only when the process did not crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, output.constData());
        // Printed when the application is about to quit, so it shows that the child left its event
        // loop in the normal way.
        QVERIFY2(output.contains("CHILD: window closed"), output.constData());
        qInfo("child ended %lld ms after start", static_cast<long long>(clock.elapsed()));
    }

    void sign_in_works_without_a_credential_store() {
        ui.reset();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELTO_CHILD_MODE"), QStringLiteral("no-keyring"));
        env.insert(QStringLiteral("VELTO_CHILD_SERVER"), provider->server_url());
        // Points the child at a session bus socket that does not exist, so it finds no credential
        // store there.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/velto-bus"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Longer than the 60 seconds the child itself allows for the sign-in, so a slow sign-in is
        // reported by the child's own exit code.
        const bool ended = child.waitForFinished(90000);
        const QByteArray output = child.readAll();
        if (!ended) child.kill();
        QVERIFY2(ended, output.constData());
        QVERIFY2(child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("CHILD: signed in"), output.constData());
        QVERIFY2(output.contains("password not remembered"), output.constData());
        // Nothing fell back to the settings file.
        QFile file(stored_settings().fileName());
        // A file that is absent is fine. In one that exists even the key name xtream_pass would be
        // found by this search, so neither the key nor the password may be there.
        if (file.open(QIODevice::ReadOnly)) QVERIFY(!file.readAll().contains("pass"));
    }
};

namespace {

// Returns -1 when no mode is set, otherwise the exit code of the child: 0 for a good end, 3 when
// the configuration does not load, 4 when the sign-in fails, 5 for an unknown mode and 6 when the
// credential store does not settle.
int run_child_mode(int argc, char** argv) {
    const QString mode = qEnvironmentVariable("VELTO_CHILD_MODE");
    if (mode.isEmpty()) return -1;
    // Created only after the mode is known, because a process may have just one application object
    // and main() makes its own for the tests.
    QApplication app(argc, argv);
    QString error;
    if (!load_app_config(QProcessEnvironment::systemEnvironment(), &error)) return 3;
    const QString server = qEnvironmentVariable("VELTO_CHILD_SERVER");
    auto say = [](const char* line) {
        std::fprintf(stdout, "CHILD: %s\n", line);
        // Output to a pipe is buffered, so without this a child that hangs and is killed would
        // take its last lines with it.
        std::fflush(stdout);
    };

    // Declared after the application object and so destroyed before it, as widgets require.
    UI window;
    window.show();
    fill_login(window, server, QStringLiteral("user"), QStringLiteral("pass"));

    if (mode == QLatin1String("no-keyring")) {
        // Passes the log on to the output, where the parent looks for the line saying that the
        // password is not remembered.
        set_log_sink([](const QString& line) {
            std::fprintf(stdout, "%s\n", qPrintable(line));
            std::fflush(stdout);
        });
        if (!press_login_and_wait(window, 60000) || !on_home_page(window)) return 4;
        say("signed in");
        // That line depends on the attempt to store the password, so the sink has to stay in place
        // until the attempt has ended.
        if (!store_settled(window)) return 6;
        set_log_sink({});
        return 0;
    }

    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { say("window closed"); });
    if (mode == QLatin1String("quit-during-load")) {
        QTest::mouseClick(window.login_submit_btn, Qt::LeftButton);
        // By then the load is waiting on the fault set by the parent. Closing the only window
        // makes the application quit, which ends exec() below.
        QTimer::singleShot(700, &window, &QWidget::close);
    } else if (mode == QLatin1String("quit-during-images")) {
        // The sign-in has to work first here: the parent's fault holds up the images, not the
        // catalogue.
        if (!press_login_and_wait(window, 60000) || !on_home_page(window)) return 4;
        // Asks for p0.png to p11.png, which the provider delays, so downloads are pending when the
        // window closes half a second later.
        for (int i = 0; i < 12; ++i) {
            ImageLoader::instance().load_image(server + QStringLiteral("/images/poster/p%1.png").arg(i), &window,
                                               [](const QPixmap&) {});
        }
        std::fprintf(stdout, "CHILD: %d fetches pending\n", ImageLoader::instance().pending_fetches());
        QTimer::singleShot(500, &window, &QWidget::close);
    } else {
        return 5;
    }
    return app.exec();
}

}  // namespace

// Written out instead of using QTEST_MAIN, so that the child mode can be handled before a
// QApplication or a test object exists.
int main(int argc, char** argv) {
    // Zero or more is the exit code of a finished child; -1 means that this is an ordinary test
    // run, which goes on below.
    if (const int rc = run_child_mode(argc, argv); rc >= 0) return rc;
    QApplication app(argc, argv);
    TestUiSignin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_signin.moc"
