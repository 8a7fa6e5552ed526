// What a screen reader reads of the window: row descriptions, the context menu's entry, the names of labels
// that show symbols. (Which object is announced as focused is checked from outside, through AT-SPI, by
// tests/shell/test_screen_reader.py.)
#include <QApplication>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "browser/marked_lists.h"
#include "browser_fixture.h"

using namespace velto;
using namespace velto::testing;

namespace {

CatalogueShape shape() {
    CatalogueShape s;
    s.live = 12;
    s.movies = 30;
    s.series = 6;
    s.categories_per_section = 4;
    return s;
}

}  // namespace

class TestUiScreenReader : public QObject {
    Q_OBJECT

    LocalProvider provider;
    std::unique_ptr<UI> ui;
private slots:
    void initTestCase() {
        prepare_app_paths();
        clear_stored_state();
        QVERIFY(provider.start());
        provider.generate_catalogue(shape());
        QVERIFY(open_signed_in_window(ui, provider, WindowShow::MaximizedActive));
    }

    void cleanupTestCase() { ui.reset(); }

    // A live channel's saved entry has no duration, and its row draws no bar: its description tells no progress.
    // A movie's does.
    void only_rows_with_a_bar_tell_their_progress() {
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const ChannelPtr live = model_records(ui->live_list_view).value(0);
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const ChannelPtr movie = model_records(ui->grid_view).value(0);
        QVERIFY(live && movie);
        const QJsonObject saved = ui->resume_data;
        ui->resume_data.insert(progress_key(*live), QJsonObject{{"pos", 20000}, {"duration", 0}});
        ui->resume_data.insert(progress_key(*movie), QJsonObject{{"pos", 30000}, {"duration", 60000}});
        const QString live_text = ui->row_description(*live);
        const QString movie_text = ui->row_description(*movie);
        ui->resume_data = saved;
        QVERIFY2(!live_text.contains(QStringLiteral("played")), qPrintable(live_text));
        QVERIFY2(movie_text.contains(QStringLiteral("50% played")), qPrintable(movie_text));
    }

    // The context menu opens with its entry active, so the keyboard and a screen reader are on it at once.
    void the_context_menu_opens_on_its_entry() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        QAction* active = nullptr;
        QString text;
        QTimer::singleShot(300, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            active = menu->activeAction();
            if (active != nullptr) text = active->text();
            menu->close();
        });
        const QPoint pos = ui->grid_view->visualRect(ui->grid_view->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, ui->grid_view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(ui->grid_view->viewport(), &event);
        QTest::qWait(500);
        QCOMPARE(text, QStringLiteral("Add to Favorites"));
    }

    // Labels that show a symbol are named without it: a screen reader would read "star" aloud.
    void symbols_are_not_read() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        ui->cat_list->setCurrentRow(0);
        ui->on_category_click(ui->cat_list->item(0));
        QCOMPARE(ui->grid_title->text(), QStringLiteral("⭐ Favorites"));
        QCOMPARE(ui->grid_title->accessibleName(), QStringLiteral("Favorites"));
        ui->on_category_click(ui->cat_list->item(2));
        QCOMPARE(ui->grid_title->accessibleName(), QStringLiteral("All"));

        const ChannelPtr movie = model_records(ui->grid_view).value(0);
        QVERIFY(movie);
        provider.set_action_body(QStringLiteral("get_vod_info"), R"({"info":{"rating":"9.5","plot":"P"}})");
        ui->handle_detail_view(movie);
        QTRY_COMPARE_WITH_TIMEOUT(ui->detail_rating->text(), QStringLiteral("Rating: ⭐ 9.5/10"), 30000);
        QCOMPARE(ui->detail_rating->accessibleName(), QStringLiteral("Rating: 9.5/10"));
        provider.clear_action_body(QStringLiteral("get_vod_info"));
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
    }
};

QTEST_MAIN(TestUiScreenReader)
#include "test_ui_screen_reader.moc"
