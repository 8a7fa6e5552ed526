// Reloading the playlist from the home page, and the sign-in state around it: what a reload replaces and keeps,
// how a second reload, a logout or a refusal ends one that runs, and its progress line.
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <memory>

#include "browser/ui.h"
#include "browser_fixture.h"

using namespace velto;
using namespace velto::testing;

namespace {

CatalogueShape small_catalogue(int live = 12, int movies = 30, int series = 8) {
    CatalogueShape shape;
    shape.live = live;
    shape.movies = movies;
    shape.series = series;
    shape.categories_per_section = 4;
    return shape;
}

}  // namespace

class TestUiReload : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider;
    std::unique_ptr<UI> ui;

    void fresh_window() {
        ui = std::make_unique<UI>();
        ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(ui.get()));
    }

    void sign_in_ok() {
        fill_login(*ui, provider->server_url(), QStringLiteral("user"), QStringLiteral("pass"));
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(on_home_page(*ui));
    }

private slots:
    void initTestCase() {
        prepare_app_paths();
        provider = std::make_unique<LocalProvider>();
        QVERIFY(provider->start());
    }

    void init() {
        clear_stored_state();
        provider->clear_faults();
        provider->set_credentials(QStringLiteral("user"), QStringLiteral("pass"));
        provider->set_user_info({{QStringLiteral("status"), QStringLiteral("Active")},
                                 {QStringLiteral("exp_date"), QStringLiteral("1893456000")}});
        provider->generate_catalogue(small_catalogue());
        provider->clear_request_log();
        fresh_window();
    }

    void cleanup() { ui.reset(); }

    void reload_replaces_the_catalogue_and_keeps_the_view() {
        sign_in_ok();
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        QCOMPARE(ui->current_view_type, QStringLiteral("movie"));

        provider->generate_catalogue(small_catalogue(5, 7, 3));
        QTest::mouseClick(ui->tile_reload, Qt::LeftButton);
        QLabel* toast = nullptr;
        for (QLabel* label : ui->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->text() == QStringLiteral("Reloading playlist...")) toast = label;
        QVERIFY(toast != nullptr);
        QVERIFY(toast->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(ui->channels.size(), 15, 60000);
        QCOMPARE(ui->current_view_type, QStringLiteral("movie"));
        QCOMPARE(ui->content_stack->currentIndex(), 1);
        QCOMPARE(ui->get_active_btn(), ui->btn_movies);
        QCOMPARE(ui->cat_list->item(2)->text(), QStringLiteral("All (7)"));
    }

    // A reload leaves nothing of the earlier catalogue in memory: one record kept in the other section's
    // list, a search strip or the detail page kept every record of its load.
    void a_reload_keeps_nothing_of_the_earlier_catalogue() {
        sign_in_ok();
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const auto first_record = [](QAbstractItemView* view) {
            return view->model()->index(0, 0).data(Qt::UserRole).value<ChannelPtr>();
        };
        std::weak_ptr<const Channel> live = first_record(ui->live_list_view);
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        std::weak_ptr<const Channel> movie = first_record(ui->grid_view);
        ui->handle_detail_view(movie.lock());
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        QTest::keyClicks(ui->search_input, QStringLiteral("a"));
        QVERIFY(!ui->search_scroll_content->findChildren<QListView*>().isEmpty());
        QVERIFY(!live.expired() && !movie.expired());

        provider->generate_catalogue(small_catalogue(5, 7, 3));
        QTest::mouseClick(ui->tile_reload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui->channels.size(), 15, 60000);
        // Old models and strips go with the next turn of the event loop; an index being built for the old
        // list lets go of it when it ends.
        QTRY_VERIFY(live.expired());
        QTRY_VERIFY(movie.expired());
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        QCOMPARE(ui->live_list_view->model()->rowCount(), 5);
    }

    void reload_with_an_empty_answer_keeps_the_catalogue() {
        sign_in_ok();
        const ChannelList before = ui->channels;
        provider->generate_catalogue(small_catalogue(0, 0, 0));
        ModalCatcher catcher;
        ui->handle_reload();
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, 60000);
        QCOMPARE(catcher.seen[0].title, QStringLiteral("Warning"));
        QVERIFY(ui->channels == before);
        QVERIFY(on_home_page(*ui));
    }

    void reload_without_stored_credentials() {
        ModalCatcher catcher;
        ui->handle_reload();
        QTRY_COMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen[0].title, QStringLiteral("Error"));
        QCOMPARE(catcher.seen[0].text, QStringLiteral("No credentials found to reload."));
        QTest::qWait(300);
        QCOMPARE(provider->request_log().size(), 0);
    }

    // Signing out while a reload runs stops the reload: its catalogue arriving later must not undo the sign-out.
    void logout_during_a_reload_stays_signed_out() {
        sign_in_ok();
        const ChannelList before = ui->channels;
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        slow.delay_ms = 1500;
        provider->set_fault(QStringLiteral("get_series"), slow);
        ui->handle_reload();
        QTRY_VERIFY(ui->home_progress_frame->isVisible());
        QTest::mouseClick(ui->tile_playlist, Qt::LeftButton);
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QTRY_COMPARE_WITH_TIMEOUT(UI::running_loads_for_testing(), 0, 20000);
        QTest::qWait(300);
        provider->clear_faults();
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QVERIFY(ui->login_progress_frame->isHidden());
        QVERIFY(ui->login_submit_btn->isEnabled());
        QCOMPARE(ui->login_submit_btn->text(), QStringLiteral("LOGIN"));
        QVERIFY(ui->channels == before);
    }

    // A second reload stops the first at once: its catalogue would be dropped anyway, and it would download
    // and build one beside the second's.
    void a_second_reload_stops_the_first() {
        sign_in_ok();
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        slow.delay_ms = 60000;
        slow.count = 1;
        provider->set_fault(QStringLiteral("account"), slow);  // the first reload waits for its account answer
        LogCapture log;
        // Waits for the request itself: open connections would also count what the earlier tests' image
        // downloads keep open for reuse.
        provider->clear_request_log();
        QTest::mouseClick(ui->tile_reload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(provider->request_log().size(), 1, 10000);
        provider->clear_request_log();
        QTest::mouseClick(ui->tile_reload, Qt::LeftButton);
        // Both have ended well before the first one's answer would have come.
        QTRY_COMPARE_WITH_TIMEOUT(UI::running_loads_for_testing(), 0, 20000);
        QCOMPARE(provider->request_count(QStringLiteral("action=get_live_categories")), 1);
        QVERIFY(on_home_page(*ui));
        QVERIFY(!ui->channels.isEmpty());
    }

    // A reload the server refuses writes its message to the hidden login page, and nothing else: the keyboard
    // stays where it was, so typing goes on there rather than into the hidden password field.
    void a_refused_reload_leaves_the_keyboard_where_it_was() {
        sign_in_ok();
        const QString password = ui->login_password->text();
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        ui->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), ui.get());
        ui->search_input->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(ui->search_input->hasFocus());
        Fault refused;
        refused.kind = Fault::Kind::AuthZero;
        refused.text = QStringLiteral("Active");
        provider->set_fault(QStringLiteral("account"), refused);
        ui->handle_reload();
        QTRY_VERIFY_WITH_TIMEOUT(
            ui->current_user_data.has_value() && ui->current_user_data->toObject().contains(QStringLiteral("error")),
            30000);
        provider->clear_faults();
        QCOMPARE(ui->login_error_lbl->text(),
                 QStringLiteral("Wrong username or password.\nIf you're a new user, please register via our website "
                                "first."));
        QVERIFY(ui->search_input->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        QCOMPARE(ui->login_password->text(), password);
        QCOMPARE(ui->search_input->text(), QStringLiteral("abc"));

        // After a sign-out the message is there to read; a sign-in that works clears it.
        ui->logout();
        QVERIFY(ui->login_error_lbl->isVisible());
        QVERIFY(press_login_and_wait(*ui));
        QVERIFY(!ui->login_error_lbl->isVisible());
        QVERIFY(ui->login_password->accessibleDescription().isEmpty());
        ui->logout();
        QVERIFY(!ui->login_error_lbl->isVisible());
    }

    // The same line shows on the home page during a reload; Cancel there keeps the catalogue on display.
    void reload_shows_progress_and_can_be_cancelled() {
        sign_in_ok();
        const ChannelList before = ui->channels;
        provider->generate_catalogue(small_catalogue(12, 400, 8));
        Fault f;
        f.kind = Fault::Kind::SlowSteady;
        f.bytes = 64;
        f.delay_ms = 20;
        provider->set_fault(QStringLiteral("get_vod_streams"), f);
        QTest::mouseClick(ui->tile_reload, Qt::LeftButton);
        QVERIFY(ui->home_progress_frame->isVisible());
        QVERIFY(!ui->home_cancel_btn->accessibleName().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(ui->home_progress_lbl->text().startsWith(QStringLiteral("Loading movies… ")), 30000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(artifact_path(QStringLiteral("home_reload_progress.png")));
        QTest::mouseClick(ui->home_cancel_btn, Qt::LeftButton);
        QVERIFY(!ui->home_progress_frame->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(UI::running_loads_for_testing(), 0, 5000);
        QTest::qWait(300);
        QVERIFY(ui->channels == before);
        QVERIFY(on_home_page(*ui));

        // A reload that runs to its end hides the line again.
        provider->clear_faults();
        QTest::mouseClick(ui->tile_reload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui->channels.size(), 420, 60000);
        QVERIFY(!ui->home_progress_frame->isVisible());
    }
};

QTEST_MAIN(TestUiReload)
#include "test_ui_reload.moc"
