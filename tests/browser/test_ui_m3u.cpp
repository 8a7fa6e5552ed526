/*
 * Drives the real application window through sign-in with an M3U playlist, against a local
 * provider, and checks what is shown, requested, stored and logged. The provider and the temporary
 * directory serve the whole run, while the window, the stored settings and the provider's answers
 * are set up anew before each test and each data row. A test chooses an address or file, signs in,
 * waits for the load and then compares the window's models and labels with the provider's request
 * counts, the settings file and the keyring. Loads and keyring calls end later than the click that
 * starts them, so results are waited for before they are read.
 */
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>

#include "browser/account_dialog.h"
#include "browser/credential_store.h"
#include "browser_fixture.h"
#include "player/player.h"
#include "screen_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

// Compared in full with the message box text, both for sign-ins that yield no entries and for a
// reload that breaks off.
const QString kNoChannels = QStringLiteral("No channels found or connection failed. Please check your credentials.");
// The provider's password in most tests, and the text searched for in logs and files. It consists
// of letters and digits, so URL encoding leaves it unchanged and one search finds it in plain and
// encoded addresses alike.
const QString kSecret = QStringLiteral("Pl4yl1stS3cret");

// What the credential store keeps for the playlist address, asked through a store of its own.
std::optional<QString> stored_m3u_source() {
    CredentialStore store(QStringLiteral("Velto TV"), QStringLiteral("m3u_address"));
    // Two levels: the outer optional says whether the callback has run, the inner one whether the
    // store had an entry. With a single level, the wait below could not tell "no answer yet" from
    // "answered, nothing stored".
    std::optional<std::optional<QString>> answer;
    store.read_password(nullptr, [&](const std::optional<QString>& source) { answer = source; });
    // A timeout gives the same nullopt as a missing entry, so a test that expects a certain
    // address fails in both cases.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 30000)) return std::nullopt;
    return *answer;
}

// Removes the keyring entry so that an address saved by an earlier test cannot fill the field of
// the next window. A QVERIFY that fails here marks the test as failed but returns from this helper
// alone.
void forget_m3u_source() {
    CredentialStore store(QStringLiteral("Velto TV"), QStringLiteral("m3u_address"));
    std::optional<bool> deleted;
    store.delete_password(nullptr, [&](bool ok) { deleted = ok; });
    QVERIFY(QTest::qWaitFor([&] { return deleted.has_value(); }, 30000));
    QVERIFY(*deleted);
}

// Sorted, so that comparisons do not depend on the order of the model. Expected lists must
// therefore be written in sorted order too: a playlist with Seven before Eight gives "Eight",
// "Seven".
QStringList names(const QList<ChannelPtr>& records) {
    QStringList out;
    for (const ChannelPtr& c : records) out << c->name();
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps the order of the rows, since callers check which texts come first.
QStringList category_texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// The wait runs the event loop, so pending layout and painting get done before the screen is
// captured. Whether the file was saved is not checked; callers test the returned image for null.
QImage save_screen(const QString& name) {
    QTest::qWait(300);
    const QImage shot = capture_screen();
    shot.save(artifact_path(name));
    return shot;
}

}  // namespace

// Qt Test runs the private slots without parameters as tests, in the order they are declared. The
// helpers stay above that section, because a void helper without parameters, such as fresh_window,
// would otherwise be run as a test of its own.
class TestUiM3u : public QObject {
    Q_OBJECT

    LocalProvider provider;
    // Held by pointer so that a test can destroy the window and build another one in the middle,
    // as a restart of the application would.
    std::unique_ptr<UI> ui;
    QTemporaryDir dir;

    // The assignment builds the new window before it destroys an old one. A test that plays a
    // restart therefore calls ui.reset() first, so that two windows do not exist at the same time.
    void fresh_window() {
        ui = std::make_unique<UI>();
        ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(ui.get()));
    }

    QString write_file(const QString& name, const QByteArray& bytes) {
        // WriteOnly empties an existing file, so writing the same name again starts over: a
        // playlist that one test has appended to is back to its first content in the next.
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(bytes);
        // Leaving the function closes the file and flushes it, so the path returned names a
        // complete file. An empty string means that it could not be opened.
        return file.fileName();
    }

    // A hand-made playlist as files in the wild come: a byte-order mark, CRLF line ends, no header line,
    // names with commas, groups from #EXTGRP and from group-title; its addresses point at the provider.
    QString wild_playlist() {
        const QByteArray s = provider.server_url().toUtf8();
        const QByteArray live = s + "/live/user/" + kSecret.toUtf8();
        // Four entries: two live channels and two movies. "Two" names no group, yet the tests
        // expect "News (2)", so the #EXTGRP line has to carry over to the entries after it. The
        // logo address of the first entry has a comma inside its quotes, which must not be taken
        // for the start of the name "One, East". The last address ends in capitals, .MKV, and
        // still has to count as a movie.
        const QByteArray body =
            "\xEF\xBB\xBF#EXTGRP:News\r\n"
            "#EXTINF:-1 tvg-id=\"one.epg\" tvg-logo=\"" +
            s + "/images/live/1.png?c=0,0\",One, East\r\n" + live +
            "/1.ts\r\n"
            "#EXTINF:-1,Two\r\n" +
            live +
            "/2.ts\r\n"
            "#EXTINF:-1 group-title=\"Films\",The Good, the Bad and the Ugly\r\n" +
            s + "/movie/user/" + kSecret.toUtf8() +
            "/1000001.mp4\r\n"
            "#EXTINF:-1 group-title=\"Films\" tvg-logo=\"" +
            s + "/images/movie/2.jpg\",Heat\r\n" + s + "/vod/heat.MKV\r\n";
        return write_file(QStringLiteral("wild.m3u"), body);
    }

    // Fills in the form without signing in. The click comes first because the field is hidden
    // while the other kind is chosen.
    void choose_m3u(const QString& source) {
        QTest::mouseClick(ui->login_kind_m3u_btn, Qt::LeftButton);
        ui->login_m3u_source->setText(source);
    }

private slots:
    // Runs once, before the first init. The working directory and the provider then stay as they
    // are for the whole run, which is why init has to undo whatever a test has changed on the
    // provider.
    void initTestCase() {
        prepare_app_paths();
        QVERIFY(QDir::setCurrent(QStringLiteral(VELTO_SOURCE_DIR "/resources")));
        QVERIFY(dir.isValid());
        QVERIFY(provider.start());
    }

    void init() {
        // Stored state has to be gone before the window is built at the end, since a new window
        // takes the kind of sign-in from the settings and the address from the keyring.
        clear_stored_state();
        forget_m3u_source();
        provider.clear_faults();
        provider.clear_action_body(QStringLiteral("m3u"));
        // Set again each time, because the password rows replace the account with one of their
        // own.
        provider.set_credentials(QStringLiteral("user"), kSecret);
        // As a playlist this makes 29 entries: 14 live channels, 9 movies and 3 episodes for each
        // of the 2 series.
        provider.generate_catalogue({.live = 14, .movies = 9, .series = 2, .categories_per_section = 3});
        // Request counts in a test start from zero here, so an exact count such as one get.php
        // speaks of that test alone.
        provider.clear_request_log();
        fresh_window();
    }

    // Qt Test calls this after a failed test as well, so the next init clears the stored state
    // with no window left open.
    void cleanup() { ui.reset(); }

    void login_page_offers_both_ways_in() {
        // Xtream first, as before; the choice is kept for the next start.
        QVERIFY(ui->login_kind_xtream_btn->isChecked());
        QVERIFY(ui->login_host->isVisible());
        QVERIFY(!ui->login_m3u_source->isVisible());
        QTest::mouseClick(ui->login_kind_m3u_btn, Qt::LeftButton);
        QVERIFY(ui->login_kind_m3u_btn->isChecked());
        QVERIFY(!ui->login_kind_xtream_btn->isChecked());
        QVERIFY(!ui->login_host->isVisible() && !ui->login_password->isVisible());
        QVERIFY(ui->login_m3u_source->isVisible() && ui->login_m3u_browse_btn->isVisible());
        // The click itself writes the choice; no sign-in has taken place at this point.
        QCOMPARE(stored_settings().value(QStringLiteral("login_kind")).toString(), QStringLiteral("m3u"));
        // These controls have to be named for a screen reader. On failure the message gives the
        // object name, as the accessible name is then empty.
        for (QWidget* w : QList<QWidget*>{ui->login_kind_xtream_btn, ui->login_kind_m3u_btn, ui->login_m3u_source,
                                          ui->login_m3u_show_btn, ui->login_m3u_browse_btn})
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));

        // The address is hidden like a password until asked for.
        ui->login_m3u_source->setText(provider.m3u_url());
        QCOMPARE(ui->login_m3u_source->echoMode(), QLineEdit::Password);
        const QImage shot = save_screen(QStringLiteral("login_page_m3u.png"));
        QVERIFY(!shot.isNull());
        QTest::mouseClick(ui->login_m3u_show_btn, Qt::LeftButton);
        QCOMPARE(ui->login_m3u_source->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(ui->login_m3u_show_btn, Qt::LeftButton);
        QCOMPARE(ui->login_m3u_source->echoMode(), QLineEdit::Password);

        // Plays a restart: init does not run in between, so the new window knows what settings and
        // keyring have kept and nothing else.
        ui.reset();
        fresh_window();
        QVERIFY(ui->login_kind_m3u_btn->isChecked());
        QVERIFY(ui->login_m3u_source->isVisible());
        QVERIFY(ui->login_m3u_source->text().isEmpty());  // nothing was signed in with, so nothing kept
        QTest::mouseClick(ui->login_kind_xtream_btn, Qt::LeftButton);
        QVERIFY(ui->login_host->isVisible());
        QCOMPARE(stored_settings().value(QStringLiteral("login_kind")).toString(), QStringLiteral("xtream"));
    }

    void browse_fills_the_field_with_a_playlist_file() {
        const QString path = wild_playlist();
        QTest::mouseClick(ui->login_kind_m3u_btn, Qt::LeftButton);
        QStringList filters;
        // The catcher has to exist before the click that opens the dialog. The callback works on
        // the open dialog and closes it itself where it returns false; for a widget of another
        // type it returns true and does nothing.
        ModalCatcher catcher([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return true;
            filters = dialog->nameFilters();
            // The name belongs to the line edit inside Qt's own file dialog. If it is not found,
            // nothing is typed and the wait below runs into its time limit.
            if (auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name_edit->setText(path);
            // The dialog must have taken over the typed path before it is accepted. A timeout
            // prints a warning and goes on; the test then fails further down, where the field is
            // compared with the path.
            if (!QTest::qWaitFor([&] { return dialog->selectedFiles() == QStringList{path}; }, 10000))
                qWarning() << "file dialog holds" << dialog->selectedFiles();
            // QFileDialog makes done() protected, while it is public in QDialog, hence the cast.
            // The call is virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            return false;
        });
        QTest::mouseClick(ui->login_m3u_browse_btn, Qt::LeftButton);
        QTRY_COMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen[0].title, QStringLiteral("Open Playlist"));
        QCOMPARE(filters, QStringList{QStringLiteral("Playlists (*.m3u *.m3u8)")});
        QCOMPARE(ui->login_m3u_source->text(), path);
    }

    // The address holds the account's password: it goes to the keyring only, and no log line shows it.
    void sign_in_with_an_address() {
        // Started before the sign-in, so that the lines written during the load are part of what
        // is searched below.
        LogCapture log;
        // The blanks around the address must be dropped: further down, the keyring is expected to
        // hold the address without them.
        choose_m3u(QStringLiteral("  ") + provider.m3u_url() + QStringLiteral(" "));
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        // Read directly after the click: the load has started but not ended. The button being
        // enabled again then marks its end.
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("Connecting..."));
        QTRY_VERIFY_WITH_TIMEOUT(ui->login_submit_btn->isEnabled(), 60000);
        QVERIFY(on_home_page(*ui));

        // 14 live channels, 9 movies and 2 series of 3 episodes: 29 entries, as a playlist lists
        // each episode on its own.
        const int entries = 14 + 9 + 2 * 3;
        QCOMPARE(ui->channels.size(), entries);
        QCOMPARE(ui->expiry_lbl->text(), QStringLiteral("M3U playlist: %1 channels").arg(entries));
        // A playlist is read, nothing else: no account check, no catalogue calls.
        QCOMPARE(provider.request_count(QStringLiteral("get.php")), 1);
        QCOMPARE(provider.request_count(QStringLiteral("player_api.php")), 0);

        // The credential store answers through callbacks, so the window's own saving has to be
        // finished before a second store reads the same entry.
        QVERIFY(store_settled(*ui));
        QCOMPARE(stored_m3u_source(), std::optional<QString>(provider.m3u_url()));
        QCOMPARE(stored_password(), std::optional<QString>(QString()));
        QSettings settings = stored_settings();
        QCOMPARE(settings.value(QStringLiteral("login_kind")).toString(), QStringLiteral("m3u"));
        // The raw bytes are searched rather than single keys, so an address kept under an
        // unexpected key is found as well. "get.php" must be absent too, which rules out even a
        // masked copy of the address.
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY2(!raw.contains(kSecret.toUtf8()) && !raw.contains("get.php"), raw.constData());
        // Proves that the address did get logged, with its password masked. Without this the next
        // check would also pass on an empty log.
        QVERIFY(log.contains(QStringLiteral("password=***")));
        QVERIFY2(!log.contains(kSecret), qPrintable(log.joined()));

        // Live channels and movies in their views with their categories; episodes are movies; no series.
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        QCOMPARE(model_records(ui->live_list_view).size(), 14);
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        // Row 2 follows Favorites and Recently Viewed. 9 movies and 6 episodes make 15, and more
        // than 3 rows means that at least one category of the playlist comes after the fixed ones.
        QCOMPARE(ui->cat_list->item(2)->text(), QStringLiteral("All (15)"));
        QVERIFY(ui->cat_list->count() > 3);
        QTest::mouseClick(ui->btn_series, Qt::LeftButton);
        QCOMPARE(category_texts(ui->cat_list).mid(0, 3),
                 (QStringList{QStringLiteral("⭐ Favorites (0)"), QStringLiteral("🕒 Recently Viewed (0)"),
                              QStringLiteral("All (0)")}));
        QCOMPARE(model_records(ui->grid_view).size(), 0);

        // The account dialog: the address masked, the entries per kind.
        QStringList rows;
        // The label texts are copied while the dialog is open and checked after it has gone. Each
        // row is "text|tooltip", so "14|" is a label reading 14 without a tooltip, and "|"
        // followed by the masked address finds that address in a tooltip.
        ModalCatcher catcher([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<AccountDialog*>(modal)) {
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    rows << label->text() + QLatin1Char('|') + label->toolTip();
                dialog->grab().save(artifact_path(QStringLiteral("account_dialog_m3u.png")));
            }
            return true;
        });
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        QTest::mouseClick(ui->tile_account, Qt::LeftButton);
        QTRY_COMPARE(catcher.seen.size(), 1);
        const QString joined = rows.join(QLatin1Char('\n'));
        QVERIFY2(!joined.contains(kSecret), qPrintable(joined));
        QVERIFY2(joined.contains(QStringLiteral("|") + mask_credentials(provider.m3u_url())), qPrintable(joined));
        for (const QString& row : {QStringLiteral("Live Channels|"), QStringLiteral("14|"), QStringLiteral("Movies|"),
                                   QStringLiteral("15|"), QStringLiteral("All Entries|"), QStringLiteral("29|")})
            QVERIFY2(rows.contains(row), qPrintable(joined));

        // The next start shows the address again, hidden, from the keyring.
        ui.reset();
        fresh_window();
        QVERIFY(ui->login_kind_m3u_btn->isChecked());
        // The address comes from the keyring after the window is already up, so it is waited for,
        // while the chosen kind is right at once.
        QTRY_COMPARE(ui->login_m3u_source->text(), provider.m3u_url());
        QCOMPARE(ui->login_m3u_source->echoMode(), QLineEdit::Password);
    }

    void sign_in_with_a_file_then_reload() {
        const QString path = wild_playlist();
        choose_m3u(path);
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        QCOMPARE(ui->expiry_lbl->text(), QStringLiteral("M3U playlist: 4 channels"));
        QVERIFY(store_settled(*ui));
        QCOMPARE(stored_m3u_source(), std::optional<QString>(path));

        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        QCOMPARE(names(model_records(ui->live_list_view)), (QStringList{"One, East", "Two"}));
        QVERIFY(category_texts(ui->cat_list).contains(QStringLiteral("News (2)")));
        // Holds whichever entry comes first: "One, East" must have a tvg id and "Two" must not.
        // With "One, East" first both sides are false, with "Two" first both are true.
        QCOMPARE(model_records(ui->live_list_view).first()->tvg_id().isEmpty(),
                 model_records(ui->live_list_view).first()->name() != QStringLiteral("One, East"));
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        QCOMPARE(names(model_records(ui->grid_view)), (QStringList{"Heat", "The Good, the Bad and the Ugly"}));
        QVERIFY(category_texts(ui->cat_list).contains(QStringLiteral("Films (2)")));

        // Reload reads the file again, in the view on display.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // The new entry is listed but not played, so its address does not need to answer.
        file.write("#EXTINF:-1 group-title=\"Films\",Ronin\r\nhttp://127.0.0.1:1/vod/ronin.mp4\r\n");
        // Closing writes the buffered text out; a reload before that could still read four
        // entries.
        file.close();
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        QTest::mouseClick(ui->tile_reload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui->channels.size(), 5, 30000);
        QCOMPARE(ui->expiry_lbl->text(), QStringLiteral("M3U playlist: 5 channels"));
        QCOMPARE(provider.request_count(QStringLiteral("player_api.php")), 0);
    }

    void reload_reads_the_address_again() {
        choose_m3u(provider.m3u_url());
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        // The provider's catalogue changes between sign-in and reload, from 29 entries to 3 + 4 =
        // 7, so the new count can come from a second reading of the address and not from the old
        // list.
        provider.generate_catalogue({.live = 3, .movies = 4, .series = 0, .categories_per_section = 2});
        LogCapture log;
        ui->handle_reload();
        QTRY_COMPARE_WITH_TIMEOUT(ui->channels.size(), 7, 30000);
        // The movie view was opened before the reload and has to stay on display, with its
        // category list rebuilt for the 4 new movies.
        QCOMPARE(ui->current_view_type, QStringLiteral("movie"));
        QCOMPARE(ui->cat_list->item(2)->text(), QStringLiteral("All (4)"));
        // One request for the sign-in and one for the reload.
        QCOMPARE(provider.request_count(QStringLiteral("get.php")), 2);
        QVERIFY2(!log.contains(kSecret), qPrintable(log.joined()));
    }

    void a_reload_that_breaks_off_keeps_the_catalogue() {
        choose_m3u(provider.m3u_url());
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        // A copy to compare with later. The whole list is compared, not just its length.
        const ChannelList before = ui->channels;
        QVERIFY(before.size() > 10);

        // The answer stops after 700 bytes, when some entries may already have come in. These must
        // not replace the catalogue: the reload counts as failed, shows the message, and the old
        // list and its line stay.
        provider.set_fault(QStringLiteral("playlist"), {.kind = Fault::Kind::DropAfterBytes, .bytes = 700});
        ModalCatcher catcher;
        ui->handle_reload();
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, 30000);
        QCOMPARE(catcher.seen[0].text, kNoChannels);
        QVERIFY(ui->channels == before);
        QCOMPARE(ui->expiry_lbl->text(), QStringLiteral("M3U playlist: %1 channels").arg(before.size()));
        QVERIFY(on_home_page(*ui));
    }

    // A provider's playlist lists its live channels as "/USER/PASSWORD/ID", a form no rule can tell from an
    // ordinary path: the password, known from the playlist address, still never reaches the settings file or
    // the log when such a channel is played and made a favorite.
    void a_playlists_password_in_live_addresses_is_never_stored_or_logged() {
        // In this form the password is a bare path segment, followed by the channel's number with
        // or without an extension, "7" and "8.ts".
        const QByteArray live = provider.server_url().toUtf8() + "/user/" + kSecret.toUtf8();
        provider.set_action_body(QStringLiteral("m3u"), "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Seven\n" + live +
                                                            "/7\n#EXTINF:-1 group-title=\"News\",Eight\n" + live +
                                                            "/8.ts\n");
        LogCapture log;
        choose_m3u(provider.m3u_url());
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        QCOMPARE(names(model_records(ui->live_list_view)), (QStringList{"Eight", "Seven"}));
        // The model keeps the order of the playlist, so row 0 is Seven although the sorted names
        // above begin with Eight. By the same order last() below is Eight.
        QCOMPARE(ui->live_list_view->model()->index(0, 0).data(Qt::UserRole).value<ChannelPtr>()->url(),
                 QString::fromUtf8(live + "/7"));  // the address itself is played as written
        // Sends the view's own signal, so whatever is connected to it runs as for a real click,
        // without needing a position on the screen.
        emit ui->live_list_view->clicked(ui->live_list_view->model()->index(0, 0));
        ui->toggle_favorite(model_records(ui->live_list_view).last());
        QVERIFY(store_settled(*ui));

        // Just the password segment is replaced. The user and the end of the address remain, so
        // two channels of one account still have different stored addresses.
        const QString masked = provider.server_url() + QStringLiteral("/user/***/");
        QCOMPARE(ui->favorites, (QSet<QString>{masked + QStringLiteral("8.ts")}));
        QSettings settings = stored_settings();
        // Brings in what the application has written through a settings object of its own. In the
        // next check, value(0) of an empty list gives an empty string, so a missing entry fails
        // the comparison instead of crashing.
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("recently_viewed")).toStringList().value(0),
                 masked + QStringLiteral("7"));
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(kSecret.toUtf8()), qPrintable(settings.fileName()));
        QVERIFY(log.contains(QStringLiteral("DEBUG: Playing")));
        QVERIFY2(!log.contains(kSecret), qPrintable(log.joined()));
    }

    // However the playlist carries the account (a file, the address's "user:password@" part, a query password
    // with "+" for a space, a "Password=" key, escapes in lower case in the entries), the password of its bare
    // addresses ("/USER/PASSWORD/ID") reaches neither the settings file, the resume file nor the log when a
    // channel is played and made a favorite and a movie is watched part-way. Each case has its own password:
    // a remembered one stays for the rest of the run.
    void a_playlists_password_never_reaches_the_files_or_the_log_data() {
        // Qt Test calls this before the test of the same name and runs that test once per row;
        // QFETCH picks the values by these column names.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");    // as the provider reads it
        QTest::addColumn<QString>("in_entries");  // as the entries write it
        // The address is a plain file path and tells nothing of the account. It has to be
        // recognised from the entries, which all have the same two segments before their last
        // part.
        QTest::newRow("a playlist file") << "file"
                                         << "fuser"
                                         << "F1leS3cret"
                                         << "F1leS3cret";
        QTest::newRow("user and password before the host") << "userinfo"
                                                           << "iuser"
                                                           << "Inf0S3cret"
                                                           << "Inf0S3cret";
        // One password in two spellings: the space is "+" in the address's query and "%20" in the
        // entries. Comparing the two as plain text would miss the match.
        QTest::newRow("+ for a space in the query") << "plus"
                                                    << "puser"
                                                    << "Plu5 S3cret"
                                                    << "Plu5%20S3cret";
        QTest::newRow("the key in capitals") << "capitals"
                                             << "cuser"
                                             << "C4pS3cret"
                                             << "C4pS3cret";
        // The address is written with "%2F" and the entries with "%2f", for the same slash. Inside
        // the path the encoded slash must also not be taken for the end of a segment.
        QTest::newRow("escapes in lower case") << "escapes"
                                               << "euser"
                                               << "Sl4sh/S3cret"
                                               << "Sl4sh%2fS3cret";
    }

    void a_playlists_password_never_reaches_the_files_or_the_log() {
        QFETCH(QString, form);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, in_entries);
        const QString server = provider.server_url();
        const QString account = QStringLiteral("/%1/%2/").arg(user, in_entries);
        QByteArray body = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Seven\n" + (server + account).toUtf8() +
                          "7\n#EXTINF:-1 group-title=\"News\",Eight\n" + (server + account).toUtf8() +
                          "8.ts\n#EXTINF:-1 group-title=\"Films\",Long\n" + (server + account).toUtf8() +
                          "1000001.mp4\n";
        // Another channel of the same server in the same form: the playlist alone no longer shows which
        // segment is a password, so the account must be known from the address.
        if (form != QLatin1String("file")) body += "#EXTINF:-1,Radio\n" + server.toUtf8() + "/radio/stations/9\n";
        // The path is registered with the password as the provider reads it, not as the entries
        // write it. The film has to be long, because the test seeks to 20 seconds and plays on
        // from there.
        provider.set_path_file(QStringLiteral("/%1/%2/1000001.mp4").arg(user, password),
                               LocalProvider::media_dir() + QStringLiteral("/long.mp4"));
        provider.set_credentials(user, password);
        // The same list is offered in three ways: as the answer of get.php, as a file under /lists
        // and as a local file. The rows thus differ in how the address carries the account, not in
        // what they load.
        provider.set_action_body(QStringLiteral("m3u"), body);
        const QString served = write_file(QStringLiteral("served.m3u"), body);
        provider.set_path_file(QStringLiteral("/lists/served.m3u"), served);
        // Host and port without the scheme, because one form puts "user:password@" between the
        // two.
        const QString at = QStringLiteral("127.0.0.1:%1").arg(provider.port());
        QString source;
        // The spellings to look for at the end. In the row with the slash these are the plain
        // password, the one with "%2f" and the one with "%2F"; for passwords of letters and digits
        // the three are equal. The "+" form adds a fourth.
        QStringList forms{password, in_entries, QString::fromLatin1(QUrl::toPercentEncoding(password))};
        if (form == QLatin1String("file")) {
            source = served;
        } else if (form == QLatin1String("userinfo")) {
            source = QStringLiteral("http://%1:%2@%3/lists/served.m3u").arg(user, password, at);
        } else if (form == QLatin1String("plus")) {
            // The replacement works on a copy, since replace() changes its string in place and the
            // plain password is needed again below.
            source = server + QStringLiteral("/get.php?username=%1&password=%2&type=m3u_plus")
                                  .arg(user, QString(password).replace(QLatin1Char(' '), QLatin1Char('+')));
            forms << QString(password).replace(QLatin1Char(' '), QLatin1Char('+'));
        } else if (form == QLatin1String("capitals")) {
            source = server + QStringLiteral("/lists/served.m3u?Username=%1&Password=%2").arg(user, password);
        } else {
            // Left for the row "escapes": percent-encoding keeps the slash of the password from
            // being read as part of the address.
            source = server + QStringLiteral("/get.php?username=%1&password=%2")
                                  .arg(user, QString::fromLatin1(QUrl::toPercentEncoding(password)));
        }

        LogCapture log;
        choose_m3u(source);
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));

        // A live channel that fails and is tried again, and a favorite.
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const QList<ChannelPtr> live = model_records(ui->live_list_view);
        // Two live channels when the source is a file, three otherwise, because Radio is added to
        // the list. Seven and Eight come first in both cases.
        QVERIFY(live.size() >= 2);
        QCOMPARE(live[0]->name(), QStringLiteral("Seven"));
        ui->on_live_item_click(ui->live_list_view->model()->index(0, 0));
        // Waits for the retry, so that the lines logged while reconnecting are among those
        // searched for the password.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("DEBUG: Reconnecting to")), 30000);
        ui->toggle_favorite(live[1]);
        const QString masked = server + QStringLiteral("/%1/***/").arg(user);
        QCOMPARE(ui->favorites, (QSet<QString>{masked + QStringLiteral("8.ts")}));
        // Ends the live channel and its retries before the movie part begins.
        ui->live_player->stop();

        // A movie watched part-way keeps its place in the resume file.
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const QList<ChannelPtr> movies = model_records(ui->grid_view);
        QCOMPARE(movies.size(), 1);
        ui->on_grid_item_click(ui->grid_view->model()->index(0, 0));
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        // True once the film is playing and beyond the given position, false after 30 seconds.
        // Both conditions count, as a position alone could come from a player that stands still.
        const auto past = [this](qint64 ms) {
            return QTest::qWaitFor(
                [&] {
                    return ui->vod_player->media_player->playbackState() == QMediaPlayer::PlayingState &&
                           ui->vod_player->media_player->position() > ms;
                },
                30000);
        };
        // Playback has to be running before the seek. The second wait asks for 20500 after a seek
        // to 20000, so the film must really have played on and not just taken over the new
        // position.
        QVERIFY(past(300));
        ui->vod_player->set_position(20000);
        QVERIFY(past(20500));
        // Two steps back, as two steps led here: from the poster to the details, and from there to
        // the player.
        ui->stop_and_back();
        ui->stop_and_back();
        QVERIFY(store_settled(*ui));

        QSettings settings = stored_settings();
        settings.sync();
        // The movie was played after the live channel, so it has to be the first entry of the
        // list.
        QCOMPARE(settings.value(QStringLiteral("recently_viewed")).toStringList().value(0),
                 masked + QStringLiteral("1000001.mp4"));
        QFile settings_file(settings.fileName());
        QVERIFY(settings_file.open(QIODevice::ReadOnly));
        const QByteArray stored = settings_file.readAll();
        QFile resume_file(RESUME_FILE());
        QVERIFY(resume_file.open(QIODevice::ReadOnly));
        const QByteArray resume = resume_file.readAll();
        // Shows that the film's place was saved, under its masked address. An empty resume file
        // would pass the search for the password without proving anything.
        QVERIFY2(resume.contains((masked + QStringLiteral("1000001.mp4")).toUtf8()), resume.constData());
        for (const QString& secret : std::as_const(forms)) {
            QVERIFY2(!stored.contains(secret.toUtf8()), stored.constData());
            QVERIFY2(!resume.contains(secret.toUtf8()), resume.constData());
            QVERIFY2(!log.contains(secret), qPrintable(log.joined()));
        }
        QVERIFY(log.contains(QStringLiteral("DEBUG: Playing")));
    }

    // The home page's expiry line speaks of the catalogue on display: after a playlist, an Xtream sign-in whose
    // account answer fails does not keep "M3U playlist: ...". A reload of the same account without an answer
    // keeps the line it had.
    void the_expiry_line_never_outlives_its_catalogue() {
        choose_m3u(wild_playlist());
        QVERIFY(press_login_and_wait(*ui));
        QCOMPARE(ui->expiry_lbl->text(), QStringLiteral("M3U playlist: 4 channels"));
        // The window stays the same across the sign-out, so its label could still carry the
        // playlist's text into the next sign-in.
        ui->logout();

        QTest::mouseClick(ui->login_kind_xtream_btn, Qt::LeftButton);
        // Just the account answer is spoiled. The catalogue still loads, so the home page opens
        // with no expiry date to show.
        provider.set_fault(QStringLiteral("account"), {.kind = Fault::Kind::NotJson});
        fill_login(*ui, provider.server_url(), QStringLiteral("user"), kSecret);
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
        QCOMPARE(ui->expiry_lbl->text(), QStringLiteral("Current playlist expires: Loading..."));

        provider.clear_faults();
        ui->handle_reload();
        // "20" is the start of the year, which tells a real date from the "Loading..." text.
        QTRY_VERIFY_WITH_TIMEOUT(ui->expiry_lbl->text().startsWith(QStringLiteral("Current playlist expires: 20")),
                                 30000);
        const QString known = ui->expiry_lbl->text();
        provider.set_fault(QStringLiteral("account"), {.kind = Fault::Kind::NotJson});
        // The label should not change here, so waiting for the label would prove nothing. A
        // further get_series request shows that the reload is under way, and the hidden progress
        // line that it is over; comparing earlier would pass before the reload had done anything.
        const int reloads = provider.request_count(QStringLiteral("get_series"));
        ui->handle_reload();
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("get_series")) > reloads, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ui->home_progress_lbl->isVisible(), 30000);
        QCOMPARE(ui->expiry_lbl->text(), known);
    }

    void failed_sign_ins_data() {
        // A source that begins with "@" is a marker, which the test turns into a real address or
        // file path after setting up the matching answer; the blank text is typed as it stands.
        QTest::addColumn<QString>("source");  // "@url:404", "@html", "@missing" or a text to type
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("address answers 404") << "@url:404"
                                             << "Warning" << kNoChannels;
        QTest::newRow("address refuses") << "@refused"
                                         << "Warning" << kNoChannels;
        QTest::newRow("address breaks off after some entries") << "@url:drop"
                                                               << "Warning" << kNoChannels;
        QTest::newRow("address serves a web page") << "@url:html"
                                                   << "Warning"
                                                   << "This is not a playlist: the address or file holds an HTML "
                                                      "page. Please check the address.";
        QTest::newRow("address answers with a JSON error")
            << "@url:json"
            << "Warning"
            << "This is not a playlist: the address or file holds a JSON "
               "answer. Please check the address.";
        QTest::newRow("file is a web page") << "@html"
                                            << "Warning"
                                            << "This is not a playlist: the address or file holds an HTML page. "
                                               "Please check the address.";
        QTest::newRow("file without entries") << "@empty"
                                              << "Warning" << kNoChannels;
        // "@missing" stands in the expected message as well, and the test puts the real path
        // there.
        QTest::newRow("file missing") << "@missing"
                                      << "Warning"
                                      << "Playlist file not found:\n@missing";
        QTest::newRow("nothing typed") << "   "
                                       << "Login Error"
                                       << "Please enter a playlist address or choose a playlist file.";
    }

    void failed_sign_ins() {
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(QString, text);
        if (source == QLatin1String("@url:404") || source == QLatin1String("@url:html")) {
            Fault fault;
            fault.kind = source.endsWith(QLatin1String("404")) ? Fault::Kind::Status : Fault::Kind::HtmlLanding;
            fault.status = 404;
            provider.set_fault(QStringLiteral("playlist"), fault);
            source = provider.m3u_url();
        } else if (source == QLatin1String("@url:json")) {
            // A well-formed JSON answer in place of a playlist: it has to be reported as such and
            // not as an empty list.
            provider.set_action_body(QStringLiteral("m3u"), "{\"user_info\":{\"auth\":0}}");
            source = provider.m3u_url();
        } else if (source == QLatin1String("@url:drop")) {
            provider.set_fault(QStringLiteral("playlist"), {.kind = Fault::Kind::DropAfterBytes, .bytes = 700});
            source = provider.m3u_url();
        } else if (source == QLatin1String("@refused")) {
            // The address contains the password, so the log check at the end covers a refused
            // connection too. The first arg() fills in the port, the second the password.
            source =
                QStringLiteral("http://127.0.0.1:%1/get.php?username=u&password=%2").arg(provider.port()).arg(kSecret);
            provider.set_fault(QStringLiteral("playlist"), {.kind = Fault::Kind::RefuseNext});
        } else if (source == QLatin1String("@html")) {
            // One line of the page looks like a stream address. The file must still be recognised
            // as HTML, not loaded as a playlist with one entry.
            source = write_file(QStringLiteral("page.m3u"),
                                "<!DOCTYPE html>\n<html><body>\nhttp://s/a.ts\n</body></html>\n");
        } else if (source == QLatin1String("@empty")) {
            // A header and a comment but no entry, so the file is a playlist, just an empty one.
            source = write_file(QStringLiteral("empty.m3u8"), "#EXTM3U\r\n# nothing here\r\n");
        } else if (source == QLatin1String("@missing")) {
            source = dir.filePath(QStringLiteral("gone.m3u"));
            text.replace(QStringLiteral("@missing"), source);
        }
        // A signed-in catalogue stays when a later sign-in finds nothing.
        choose_m3u(wild_playlist());
        // This sign-in reads a local file and asks the provider for nothing, so a fault set above
        // is still waiting when the address is tried.
        QVERIFY(press_login_and_wait(*ui));
        const ChannelList before = ui->channels;
        QCOMPARE(before.size(), 4);
        ui->logout();

        LogCapture log;
        ModalCatcher catcher;
        // The kind is still the playlist after the sign-out, so setting the text is enough.
        ui->login_m3u_source->setText(source);
        // True means here that the attempt has ended, not that it succeeded; the message and the
        // page checked below tell the outcome.
        QVERIFY(press_login_and_wait(*ui));
        QTRY_COMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen[0].title, title);
        QCOMPARE(catcher.seen[0].text, text);
        // After the failure the person can try again at once: the login page is still shown, the
        // button reads LOGIN, and the earlier catalogue is untouched.
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QVERIFY(ui->channels == before);
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("LOGIN"));
        QVERIFY2(!log.contains(kSecret), qPrintable(log.joined()));
        QCOMPARE(provider.request_count(QStringLiteral("player_api.php")), 0);
    }

    void movie_details_come_from_the_entry_and_it_plays_its_own_address() {
        choose_m3u(wild_playlist());
        QVERIFY(press_login_and_wait(*ui));
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const QList<ChannelPtr> posters = model_records(ui->grid_view);
        int row = -1;
        for (int i = 0; i < posters.size(); ++i)
            if (posters[i]->name() == QLatin1String("The Good, the Bad and the Ugly")) row = i;
        // The row is looked up by name, so the test does not rely on the order of the posters.
        QVERIFY(row >= 0);
        const ChannelPtr movie = posters[row];
        ui->on_grid_item_click(ui->grid_view->model()->index(row, 0));
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QCOMPARE(ui->detail_title->text(), movie->name());
        // The genre is the entry's group-title. The playlist gives neither a date nor a plot, so
        // those two show their fallback texts.
        QCOMPARE(ui->detail_genre->text(), QStringLiteral("Genre: Films"));
        QCOMPARE(ui->detail_added->text(), QStringLiteral("Date Added: Unknown"));
        QCOMPARE(ui->detail_plot->text(), QStringLiteral("No description available."));
        // Gives a details request time to reach the provider. Without the wait, a count of zero
        // could simply mean that it had not arrived yet.
        QTest::qWait(500);
        QCOMPARE(provider.request_count(QStringLiteral("get_vod_info")), 0);
        QCOMPARE(provider.request_count(QStringLiteral("player_api.php")), 0);

        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(movie->url()));
        // The provider must see the path exactly as the playlist wrote it, password included:
        // masking is for storage and logs, not for playback.
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("/movie/user/%1/1000001.mp4").arg(kSecret)) > 0,
                                 20000);
        ui->stop_and_back();
        ui->stop_and_back();
    }

    void live_page_of_a_playlist() {
        choose_m3u(provider.m3u_url());
        QVERIFY(press_login_and_wait(*ui));
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const QList<ChannelPtr> live = model_records(ui->live_list_view);
        QCOMPARE(live.size(), 14);
        ui->on_live_item_click(ui->live_list_view->model()->index(0, 0));
        QCOMPARE(ui->live_player->current_url, std::optional<QString>(live.first()->url()));
        QVERIFY(live.first()->url().contains(QStringLiteral("/live/user/") + kSecret + QStringLiteral("/")));
        // The address is set at once, but the request follows later, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("/live/user/")) > 0, 20000);
        QTest::qWait(2500);  // the picture is up
        const QImage shot = save_screen(QStringLiteral("live_page_m3u.png"));
        QVERIFY(!shot.isNull());
        ui->live_player->stop();
    }

    // The keyboard is always on a control the person sees, whatever the sign-in does: LOGIN and Cancel pressed
    // from the keyboard, a click on the other kind while a sign-in runs, a refusal, a failed load's message,
    // a sign-out after a playlist. A screen reader user types where the focus is; a hidden field would take it.
    void the_keyboard_stays_on_a_visible_control() {
        // Qt reports a focus widget just for the active window. Without this step the checks below
        // would find nothing focused.
        ui->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), ui.get());
        // Works a button as a keyboard user does. A mouse click could move the focus by itself and
        // so hide a mistake in where the application puts it.
        const auto space_on = [](QWidget* w) {
            w->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(w, Qt::Key_Space);
        };
        // A timeout in here returns from the lambda alone, as does a failed check inside a step.
        // The loop therefore asks after each step whether the test has failed.
        const auto load_ended = [this] { QTRY_VERIFY_WITH_TIMEOUT(ui->login_submit_btn->isEnabled(), 30000); };
        // Two delays: 60 seconds keeps a sign-in running until it is cancelled, 1.5 seconds leaves
        // room for a click before the refusal arrives.
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        slow.delay_ms = 60000;
        Fault late;
        late.kind = Fault::Kind::Slow;
        late.delay_ms = 1500;
        // One catcher for all the steps, so the single message expected at the missing playlist
        // also shows that no earlier step has raised one.
        ModalCatcher catcher;

        // One action and the control that must have the focus after it. The pointers are taken
        // when the list is built, so the window must not be replaced between steps.
        struct Step {
            const char* what;
            std::function<void()> act;
            QWidget* expected;
        };
        // The order matters: each step starts from the state that the one before has left, from
        // the running sign-in to its Cancel, and from the home page to the sign-out.
        const QList<Step> steps{
            {"Space on LOGIN: Cancel takes the keyboard",
             [&] {
                 provider.set_fault(QStringLiteral("account"), slow);
                 fill_login(*ui, provider.server_url(), QStringLiteral("user"), kSecret);
                 space_on(ui->login_submit_btn);
                 QVERIFY(ui->login_progress_frame->isVisible());
             },
             ui->login_cancel_btn},
            {"Space on Cancel: back to LOGIN",
             [&] {
                 space_on(ui->login_cancel_btn);
                 QVERIFY(ui->login_submit_btn->isEnabled());
             },
             ui->login_submit_btn},
            {"a click on the other kind while a sign-in runs, then the refusal: the password",
             [&] {
                 provider.set_fault(QStringLiteral("account"), late);
                 ui->login_password->setText(QStringLiteral("wrong"));
                 space_on(ui->login_submit_btn);
                 // This click must change nothing while the sign-in runs: the kind is still Xtream
                 // afterwards, so the refusal can put the focus on a password field that is
                 // visible.
                 QTest::mouseClick(ui->login_kind_m3u_btn, Qt::LeftButton);
                 load_ended();
                 QCOMPARE(ui->login_kind, UI::login_kind_xtream);
                 // Just the first line is compared, as the message may go on after it.
                 QCOMPARE(ui->login_error_lbl->text().section(QLatin1Char('\n'), 0, 0),
                          QStringLiteral("Wrong username or password."));
             },
             ui->login_password},
            {"a playlist that is not there: LOGIN, after the message",
             [&] {
                 provider.clear_faults();
                 QTest::mouseClick(ui->login_kind_m3u_btn, Qt::LeftButton);
                 // No file of this name is written, so the load fails and its message box takes
                 // the focus for a while before LOGIN gets it back.
                 ui->login_m3u_source->setText(dir.filePath(QStringLiteral("gone.m3u")));
                 space_on(ui->login_submit_btn);
                 load_ended();
                 QTRY_COMPARE(catcher.seen.size(), 1);
             },
             ui->login_submit_btn},
            {"Enter in the playlist field signs in: the home page",
             [&] {
                 ui->login_m3u_source->setText(wild_playlist());
                 ui->login_m3u_source->setFocus(Qt::OtherFocusReason);
                 QTest::keyClick(ui->login_m3u_source, Qt::Key_Return);
                 load_ended();
                 QVERIFY(on_home_page(*ui));
             },
             ui->tile_live},
            {"Space on Reload, then on its Cancel: back to Reload",
             [&] {
                 provider.set_fault(QStringLiteral("playlist"), slow);
                 space_on(ui->tile_reload);
                 QVERIFY(ui->home_progress_frame->isVisible());
                 space_on(ui->home_cancel_btn);
                 QVERIFY(!ui->home_progress_frame->isVisible());
                 provider.clear_faults();
             },
             ui->tile_reload},
            {"sign-out: the playlist field, not the hidden server field", [&] { ui->logout(); }, ui->login_m3u_source},
        };
        for (const Step& step : steps) {
            step.act();
            // Stops at the first failed step and names it; the following steps would start from a
            // wrong state.
            if (QTest::currentTestFailed()) QFAIL(step.what);
            // Activation after a message box comes from the X server: give it its round trip.
            QTRY_VERIFY2(
                QApplication::focusWidget() == step.expected && step.expected->isVisible(),
                qPrintable(QStringLiteral("%1: the keyboard is on %2")
                               .arg(QLatin1String(step.what),
                                    QApplication::focusWidget() != nullptr
                                        ? QApplication::focusWidget()->accessibleName() +
                                              (QApplication::focusWidget()->isVisible() ? QStringLiteral(" (shown)")
                                                                                        : QStringLiteral(" (hidden)"))
                                        : QStringLiteral("nothing"))));
        }
        // Typed text goes where the person sees it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        // The typed letter lands at the end of the visible playlist field, which confirms the
        // focus by its effect.
        QVERIFY(ui->login_m3u_source->text().endsWith(QLatin1Char('x')));
    }

    // The progress line and Cancel of the load work for a playlist as well.
    void a_slow_playlist_shows_progress_and_can_be_cancelled() {
        // 6000 entries together with the slowed answer keep the load running long enough to read
        // its progress and press Cancel.
        provider.generate_catalogue({.live = 6000, .movies = 0, .series = 0});
        provider.set_fault(QStringLiteral("playlist"),
                           {.kind = Fault::Kind::SlowSteady, .delay_ms = 20, .bytes = 8192});
        choose_m3u(provider.m3u_url());
        QTest::mouseClick(ui->login_submit_btn, Qt::LeftButton);
        QVERIFY(ui->login_progress_frame->isVisible());
        // The count has to have moved on from 0, so a line that is shown but not updated does not
        // pass.
        QTRY_VERIFY_WITH_TIMEOUT(ui->login_progress_lbl->text().startsWith(QStringLiteral("Loading playlist… ")) &&
                                     ui->login_progress_lbl->text() != QStringLiteral("Loading playlist… 0"),
                                 20000);
        QTest::mouseClick(ui->login_cancel_btn, Qt::LeftButton);
        // Checked without a wait: Cancel has to free the form at once, even if the load behind it
        // takes longer to end.
        QVERIFY(ui->login_submit_btn->isEnabled());
        QVERIFY(!ui->login_progress_frame->isVisible());
        // The load itself may end after the form is free. When none is running any more, a short
        // wait lets a late result be delivered, and the empty list then shows that a cancelled
        // load adds nothing.
        QTRY_COMPARE_WITH_TIMEOUT(UI::running_loads_for_testing(), 0, 10000);
        QTest::qWait(300);
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QVERIFY(ui->channels.isEmpty());
    }
};

// Supplies main() with an application object and runs the class. As the class is declared in a
// .cpp file, the moc output has to be included below it.
QTEST_MAIN(TestUiM3u)
#include "test_ui_m3u.moc"
