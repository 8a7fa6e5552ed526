/*
 * Drives one signed-in main window through mouse clicks and direct calls, and checks which page,
 * list, labels and dialogs result. The window is opened once against a local provider with a
 * generated catalogue, and the tests share both. Qt Test runs the slots in the order they are
 * declared, and that order matters: the account test replaces the account data with an error, and
 * the two last tests sign the window out, so checks of the catalogue have to come before them.
 * Modal dialogs block the click that opens them, so a ModalCatcher is set up first, works on the
 * dialog from its callback and leaves its findings in local variables that are checked afterwards.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHelpEvent>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolTip>
#include <algorithm>

#include "browser/account_dialog.h"
#include "browser_fixture.h"
#include "player/controls_overlay.h"
#include "player/elided_label.h"
#include "player/player.h"
#include "player/technical_info_overlay.h"
#include "screen_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

// Compared with the buttons' style sheets as a whole string, so a change to the window's highlight
// style, even of a space, has to be repeated here.
const QString kActiveStyle =
    QStringLiteral("background-color: #E2B22D; color: #000; font-weight: bold; border-radius: 20px; padding: 0 20px;");

// On a capture of the screen, the titles of the first row of posters show exactly the text that fits their
// box in the font they are drawn with: the long ones cut with "…", none with letters lost at either end.
void verify_titles_on_screen(UI& ui, const QList<ChannelPtr>& shown) {
    // Lets the view switch reach the screen before the capture; a shot taken at once could still
    // hold the previous page.
    QCoreApplication::processEvents();
    QTest::qWait(100);
    const QImage shot = capture_screen();
    QVERIFY(!shot.isNull());
    shot.save(artifact_path(QStringLiteral("movies_view.png")));
    // Has to be the font the posters are drawn with: both the place where a title is cut and the
    // expected pixels are worked out from it.
    const QFont font(QStringLiteral("Segoe UI"), 10);
    int long_titles = 0;
    const int first_row = ui.grid_view->visualRect(ui.grid_view->model()->index(0, 0)).top();
    for (int row = 0; row < std::min<qsizetype>(shown.size(), 8); ++row) {
        const QRect tile = ui.grid_view->visualRect(ui.grid_view->model()->index(row, 0));
        // Tiles of lower rows, or partly outside the viewport, are passed over, because their
        // title box may not be on the screen in full.
        if (tile.top() != first_row || !ui.grid_view->viewport()->rect().contains(tile)) continue;
        // The title box within the tile: a tile at x 0, 200 wide, with its bottom at 299 gives x
        // 10, y 264, 180 wide and 30 high. It has to match the box the posters' drawing code uses.
        const QRect local(tile.left() + 10, tile.bottom() - 35, tile.width() - 20, 30);
        const QRect box(ui.grid_view->viewport()->mapToGlobal(local.topLeft()), local.size());
        // The colour of the box's top left corner stands for the whole ground, so the expected
        // image is right only where the ground behind the title is even.
        const QColor background = shot.pixelColor(box.topLeft());  // the text sits at the bottom
        QImage expected(box.size(), QImage::Format_RGB32);
        expected.fill(background);
        // The metrics are taken for the image that is painted on, so measuring and drawing use the
        // same resolution. shown[row] has to be the record at the same row of the grid's model.
        const QString text = QFontMetrics(font, &expected).elidedText(shown[row]->name(), Qt::ElideRight, box.width());
        if (text != shown[row]->name()) ++long_titles;
        {
            // The block ends the painter before the image's pixels are read below.
            QPainter painter(&expected);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(expected.rect(), Qt::AlignHCenter | Qt::AlignBottom, text);
        }
        // Counts pixels where red, green or blue is more than 48 apart: 200 against 150 counts,
        // 200 against 152 does not. Up to four such pixels a title are tolerated, while a missing
        // or extra letter changes far more.
        int unlike = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                const QColor a = shot.pixelColor(box.topLeft() + QPoint(x, y));
                const QColor b = expected.pixelColor(x, y);
                if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())}) > 48)
                    ++unlike;
            }
        QVERIFY2(unlike <= 4, qPrintable(QStringLiteral("title of \"%1\" is not \"%2\" on screen: %3 pixels differ")
                                             .arg(shown[row]->name(), text)
                                             .arg(unlike)));
    }
    // Without a title that needs cutting, the comparison above would say nothing about the "…".
    QVERIFY2(long_titles > 0, "no title on the first row is too long for its box");
}

}  // namespace

// Holds the server and the window for the whole run. Tests put back what would disturb later ones,
// such as the search text, label texts and launch flags.
class TestUiWindow : public QObject {
    Q_OBJECT

    LocalProvider provider;
    // Declared after the provider, so it is destroyed before the server it was opened against.
    std::unique_ptr<UI> ui;

private slots:
    // Paths, stored state, catalogue and account data have to be in place before the window opens
    // and loads them. If a check fails here, Qt Test runs none of the tests.
    void initTestCase() {
        prepare_app_paths();
        // An uninstalled run finds its artwork in the working directory; the screenshots show the logo.
        QVERIFY(QDir::setCurrent(QStringLiteral(VELTO_SOURCE_DIR "/resources")));
        // Favorites and recently viewed start empty, which the "(0)" rows of the category test
        // depend on.
        clear_stored_state();
        // 260 movies exceed the 200 records a list shows, while 40 channels and 30 series stay
        // below, so both sides of that limit are covered. The counts come back in the table of
        // view_switch and in the category sum.
        QVERIFY(serve_generated_catalogue(provider,
                                          {.live = 40, .movies = 260, .series = 30, .categories_per_section = 5}));
        // With this account data the account dialog is expected to read "Unlimited".
        provider.set_user_info({{QStringLiteral("status"), QStringLiteral("Active")},
                                {QStringLiteral("exp_date"), QStringLiteral("null")}});
        QVERIFY(open_signed_in_window(ui, provider));
    }

    void cleanupTestCase() { ui.reset(); }

    // The object names of tiles and buttons differ for movies and series but are the same for
    // "live", so is_tile also decides where the control is looked up.
    void view_switch_data() {
        QTest::addColumn<QString>("control");  // object name of the nav button or tile that is clicked
        QTest::addColumn<bool>("is_tile");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("sidebar");
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<int>("all_count");

        QTest::newRow("Live TV button") << "live" << false << "live" << 2 << true << "live" << 40;
        QTest::newRow("Movies button") << "movie" << false << "movie" << 1 << true << "movie" << 260;
        QTest::newRow("Series button") << "series_stub" << false << "series_stub" << 1 << true << "series_stub" << 30;
        QTest::newRow("Home button") << "home" << false << "home" << 0 << false << "home" << 0;
        QTest::newRow("Movies tile") << "movies" << true << "movie" << 1 << true << "movie" << 260;
        QTest::newRow("Series tile") << "series" << true << "series_stub" << 1 << true << "series_stub" << 30;
        QTest::newRow("Live tile") << "live" << true << "live" << 2 << true << "live" << 40;
    }

    // Clicks one control and checks all that has to follow from it: view type, page, frames,
    // highlighted button, category list, titles and records.
    void view_switch() {
        QFETCH(QString, control);
        QFETCH(bool, is_tile);
        QFETCH(QString, view);
        QFETCH(int, page);
        QFETCH(bool, sidebar);
        QFETCH(QString, highlighted);
        QFETCH(int, all_count);

        // Tiles live on the home page; start every row from a different view and category.
        ui->switch_main_tab(is_tile ? QStringLiteral("home") : QStringLiteral("series"), ui->btn_series);
        // Leftovers that the click has to replace. Without them, a switch that forgot to reset the
        // category, the title or the channel line would still pass.
        ui->current_category = QStringLiteral("Something");
        ui->grid_title->setText(QStringLiteral("Old"));
        ui->live_player_info->setText(QStringLiteral("Some Channel"));

        // The search starts at the home page or the navigation bar, not at the window, because
        // "live" names a widget in both.
        QWidget* parent = is_tile ? ui->home_page : static_cast<QWidget*>(ui->nav_frame);
        auto* button = parent->findChild<QPushButton*>(control);
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(ui->current_view_type, view);
        QCOMPARE(ui->content_stack->currentIndex(), page);
        QCOMPARE(ui->sidebar_frame->isVisible(), sidebar);
        QVERIFY(ui->nav_frame->isVisible());
        QCOMPARE(ui->get_active_btn()->objectName(), highlighted);
        // Compares two truth values, so the check fails both when the expected button is not
        // highlighted and when one of the other three still is.
        for (QPushButton* nav : {ui->btn_home, ui->btn_live, ui->btn_movies, ui->btn_series})
            QCOMPARE(nav->styleSheet() == kActiveStyle, nav->objectName() == highlighted);

        QCOMPARE(ui->current_category, QStringLiteral("All"));
        QCOMPARE(ui->grid_title->text(), QStringLiteral("All"));
        // Rows 0 and 1 are the favorites and the recently viewed, row 2 is "All" and the
        // categories follow from row 3. The home view counts nothing and reads "All (0)".
        QCOMPARE(ui->cat_list->item(2)->text(), QStringLiteral("All (%1)").arg(all_count));
        QCOMPARE(ui->cat_list->currentRow(), 2);
        if (view == QLatin1String("live")) QCOMPARE(ui->live_player_info->text(), QStringLiteral("Select a Channel"));

        // The view's list: at most 200 records, all of the view, newest first.
        const QList<ChannelPtr> shown =
            model_records(view == QLatin1String("live") ? ui->live_list_view : ui->grid_view);
        // 260 movies give 200 records, 40 channels give 40, and home gives none, so the loop below
        // has nothing to check there.
        QCOMPARE(shown.size(), std::min(all_count, 200));
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown[i]->stream_type(), view);
            // Records with the same time may stand in either order.
            if (i > 0) QVERIFY(shown[i - 1]->added() >= shown[i]->added());
        }
        // Stays last: a QVERIFY that fails inside the helper returns from the helper, not from
        // this test. Leaving out the tile row keeps it to one capture of the movie view.
        if (view == QLatin1String("movie") && !is_tile) verify_titles_on_screen(*ui, shown);
    }

    // A name or a line of the server's data of any length is cut with "…" to the room it has, and shows whole as
    // a tool tip; a title or a plot wraps, breaking a word longer than the line: the window keeps its width. Each
    // of these labels once asked for its whole text's width, or its longest word's, and one long name, genre
    // list or unbroken title widened the window.
    void long_names_keep_the_window_width_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("spaces");  // words, or one word of 400 letters
        QTest::newRow("live channel under the video") << "live_player_info" << true;
        QTest::newRow("series page title") << "series_title_lbl" << true;
        QTest::newRow("movie grid title") << "grid_title" << true;
        QTest::newRow("genres on the detail page") << "detail_genre" << true;
        QTest::newRow("category on the detail page") << "detail_meta" << true;
        QTest::newRow("account state on the home page") << "expiry_lbl" << true;
        QTest::newRow("one word in the series page title") << "series_title_lbl" << false;
        QTest::newRow("one word in the detail page title") << "detail_title" << false;
        QTest::newRow("one word in the plot") << "detail_plot" << false;
    }

    // Gives one label a very long text and checks that the window neither grows nor asks for more
    // room. Then it checks the label's own way of coping: cut with a tool tip, or wrapped.
    void long_names_keep_the_window_width() {
        QFETCH(QString, label);
        QFETCH(bool, spaces);
        // The keys have to match the label column of the table; an unknown one yields a pair of
        // null pointers, which the check below catches.
        const QHash<QString, std::pair<QLabel*, QWidget*>> labels{
            {QStringLiteral("live_player_info"), {ui->live_player_info, ui->live_page}},
            {QStringLiteral("series_title_lbl"), {ui->series_title_lbl, ui->series_page}},
            {QStringLiteral("grid_title"), {ui->grid_title, ui->grid_page}},
            {QStringLiteral("detail_genre"), {ui->detail_genre, ui->detail_page}},
            {QStringLiteral("detail_meta"), {ui->detail_meta, ui->detail_page}},
            {QStringLiteral("detail_title"), {ui->detail_title, ui->detail_page}},
            {QStringLiteral("detail_plot"), {ui->detail_plot, ui->detail_page}},
            {QStringLiteral("expiry_lbl"), {ui->expiry_lbl, ui->home_page}}};
        const auto [target, page] = labels.value(label);
        QVERIFY(target != nullptr);
        // The label's page is the one shown (a hidden page does not count in the window's layout).
        ui->content_stack->setCurrentWidget(page);
        QTRY_VERIFY(target->isVisible());
        // Runs on every way out, including a failed check, so the long text does not stay in the
        // window for later tests.
        const auto restore = qScopeGuard([target, before = target->text()] { target->setText(before); });
        const int width = ui->width();
        const int minimum = ui->minimumSizeHint().width();
        // Doubling stops at 400 characters or more: the 33 characters with spaces grow to 528, and
        // the 7 without grow to 448.
        QString name = spaces ? QStringLiteral("UK| BBC One London HD (Backup 2) ") : QStringLiteral("Backup2");
        while (name.size() < 400) name += name;
        target->setText(name);
        // Gives the layout time to react; measured at once, the width could still be the old one.
        QTest::qWait(50);
        QCOMPARE(ui->width(), width);
        // The width alone is not enough: a larger minimum could widen the window at a later
        // layout.
        QVERIFY(ui->minimumSizeHint().width() <= minimum);
        // The label keeps the whole name as its text; a cut version is found in shown_text()
        // alone.
        QCOMPARE(target->text(), name);
        // The label's class decides which way is expected: an ElidedLabel cuts its text, any other
        // label has to wrap.
        const auto* elided = qobject_cast<const ElidedLabel*>(target);
        if (elided == nullptr) {
            // Wrapped: the whole text in lines as wide as the label.
            QVERIFY(target->wordWrap());
            // At its present width the label needs the height of two lines or more, so the text
            // really wraps.
            QVERIFY2(target->heightForWidth(target->width()) >= 2 * target->fontMetrics().height(),
                     qPrintable(QString::number(target->heightForWidth(target->width()))));
            // A word that could not be broken would make the label ask for at least that word's
            // width.
            QVERIFY(target->minimumSizeHint().width() < target->width());
            QVERIFY(page->grab().save(artifact_path(QStringLiteral("long_word_in_%1.png").arg(label))));
            return;
        }
        QVERIFY2(elided->shown_text().endsWith(QChar(0x2026)), qPrintable(elided->shown_text()));
        QVERIFY(target->fontMetrics().horizontalAdvance(elided->shown_text()) <= target->contentsRect().width());

        // Sends the event that a resting mouse pointer would cause, so the test does not depend on
        // where the real pointer is.
        QHelpEvent hover(QEvent::ToolTip, target->rect().center(), target->mapToGlobal(target->rect().center()));
        QApplication::sendEvent(target, &hover);
        QTRY_COMPARE(QToolTip::text(), name);
        // Tool tips are shared by the application, so this one would otherwise still be there for
        // the next row.
        QToolTip::hideText();
    }

    // Checks the order and the counts of the category list, then that a click on a category
    // filters the grid.
    void category_rows_and_click() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        QCOMPARE(ui->cat_list->item(0)->text(), QStringLiteral("⭐ Favorites (0)"));
        QCOMPARE(ui->cat_list->item(1)->text(), QStringLiteral("🕒 Recently Viewed (0)"));
        int sum = 0;
        QStringList groups;
        for (int i = 3; i < ui->cat_list->count(); ++i) {
            const QString text = ui->cat_list->item(i)->text();
            const QString key = ui->cat_list->item(i)->data(Qt::UserRole).toString();
            QVERIFY(text.startsWith(key + QStringLiteral(" (")));
            // Takes the count out of the row's text: for key "Drama" and "Drama (52)", mid(7)
            // leaves "52)" and chopped(1) leaves 52. A text that is no number counts as 0 and
            // makes the sum too small.
            sum += text.mid(key.size() + 2).chopped(1).toInt();
            groups << key;
        }
        // The category counts add up to all 260 movies, so none is missing or counted twice.
        QCOMPARE(sum, 260);
        QStringList sorted = groups;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(groups, sorted);

        // The second category, after the three fixed rows and the first one. Its rectangle is in
        // viewport coordinates, which is why the click goes to the viewport and not to the list.
        QListWidgetItem* row = ui->cat_list->item(4);
        const QString key = row->data(Qt::UserRole).toString();
        QTest::mouseClick(ui->cat_list->viewport(), Qt::LeftButton, {}, ui->cat_list->visualItemRect(row).center());
        QCOMPARE(ui->current_category, key);
        QCOMPARE(ui->grid_title->text(), key);
        const QList<ChannelPtr> shown = model_records(ui->grid_view);
        QVERIFY(!shown.isEmpty());
        for (const ChannelPtr& c : shown) QCOMPARE(c->group(), key);
    }

    void view_switch_keeps_search_text() {
        ui->search_input->setText(QStringLiteral("MOVIE 1"));
        // The window keeps the search in lower case, so it is compared with lower-case names;
        // "movie 1" also finds "Movie 10".
        QCOMPARE(ui->search_text, QStringLiteral("movie 1"));
        QTest::mouseClick(ui->btn_series, Qt::LeftButton);
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        QCOMPARE(ui->search_input->text(), QStringLiteral("MOVIE 1"));
        const QList<ChannelPtr> shown = model_records(ui->grid_view);
        for (const ChannelPtr& c : shown) QVERIFY(c->name().toLower().contains(QStringLiteral("movie 1")));
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentIndex(), 0);
        // On the home page the grid holds no records, even while a search text is set.
        QCOMPARE(model_records(ui->grid_view).size(), 0);
        // Otherwise the search would go on filtering the lists of later tests.
        ui->search_input->clear();
        QCOMPARE(ui->search_text, QString());
    }

    // Message boxes and the file dialog take the window's dark look: light text on a dark ground (on the
    // platform's light grey, the typed file name was white on white), and buttons wide enough for their icon
    // and text. Judged on a capture of the screen.
    void standard_dialogs_are_readable_on_screen_data() {
        QTest::addColumn<bool>("file_dialog");
        QTest::newRow("message box") << false;
        QTest::newRow("file dialog") << true;
    }
    void standard_dialogs_are_readable_on_screen() {
        QFETCH(bool, file_dialog);
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        // Starting values that fail the checks at the end, so a dialog whose text was not found
        // cannot pass unmeasured.
        int ground = -1;
        int light = 0;
        int narrowest_button = 0;
        ModalCatcher catcher([&](QWidget* modal) {
            QWidget* text = nullptr;
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // Gives the name field some letters to measure; the file need not exist, as the
                // dialog is not accepted here.
                if (name != nullptr) name->setText(QStringLiteral("/tmp/a-file-name-to-read.mp4"));
                text = name;
            } else {
                text = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            }
            if (text == nullptr) return true;
            QTest::qWait(500);  // shown and painted
            const QImage shot = capture_screen();
            // Cut to the capture, so a dialog reaching past the screen's edge does not lead to
            // reads outside the image.
            const QRect area = screen_rect_of(text) & shot.rect();
            QList<int> grays;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) grays << qGray(shot.pixel(x, y));
            std::sort(grays.begin(), grays.end());
            // Text covers the smaller part of its box, so the middle of the sorted grays is the
            // ground: with 1000 pixels of 40 and 100 of 220, entry 550 is 40, and the 100 bright
            // ones are counted as text below.
            ground = grays.isEmpty() ? -1 : grays[grays.size() / 2];
            light = static_cast<int>(std::count_if(grays.cbegin(), grays.cend(), [](int g) { return g > 170; }));
            // A start above any expected width, lowered by the visible buttons; hidden ones have
            // no say.
            narrowest_button = 1000;
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->isVisible()) narrowest_button = std::min(narrowest_button, button->width());
            shot.save(
                artifact_path(file_dialog ? QStringLiteral("file_dialog.png") : QStringLiteral("message_box.png")));
            return true;
        });
        // Both calls return only once their dialog has closed, so the catcher has to exist before
        // them.
        if (file_dialog)
            QTest::mouseClick(ui->tile_file, Qt::LeftButton);
        else
            QMessageBox::warning(ui.get(), QStringLiteral("Warning"),
                                 QStringLiteral("No episodes found for this series."));
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, 10000);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY2(ground >= 0 && ground < 80, qPrintable(QStringLiteral("the text's ground is %1 of 255").arg(ground)));
        QVERIFY2(light >= 20, qPrintable(QStringLiteral("%1 light pixels of text").arg(light)));
        QVERIFY2(narrowest_button >= 80, qPrintable(QStringLiteral("a button %1 px wide").arg(narrowest_button)));
    }

    void account_dialog_values_and_dragging();

    // Depends on the home page, where the test before leaves the window, because the settings tile
    // is there.
    void settings_toast_placement_and_lifetime() {
        QTest::mouseClick(ui->tile_settings, Qt::LeftButton);
        QLabel* first = find_toast(*ui, QStringLiteral("Settings are not available yet."));
        QVERIFY(first != nullptr);
        QVERIFY(first->isVisible());
        // Centred and 100 pixels above the lower edge: in a window of 1280 by 720, a toast of 300
        // by 40 sits at x 490, y 580.
        QCOMPARE(first->x(), (ui->width() - first->width()) / 2);
        QCOMPARE(first->y(), ui->height() - first->height() - 100);
        // The pointer turns null when the label is deleted, so a toast that is merely hidden and
        // kept does not pass.
        QPointer<QLabel> guard(first);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    }

    // Shows three overlays, minimises and restores. With the movie player's page in front, its
    // controls alone come back; the technical information and the live controls stay hidden.
    void minimising_hides_the_floating_controls() {
        ui->content_stack->setCurrentWidget(ui->vod_player_page);
        ui->vod_player->overlay->show();
        ui->vod_player->tech_overlay->show();
        ui->live_player->overlay->show();

        ui->setWindowState(Qt::WindowMinimized);
        // The window system may take a moment to minimise, so the first check waits; the other two
        // overlays have to be hidden by then.
        QTRY_VERIFY(ui->vod_player->overlay->isHidden());
        QVERIFY(ui->vod_player->tech_overlay->isHidden());
        QVERIFY(ui->live_player->overlay->isHidden());

        ui->setWindowState(Qt::WindowNoState);
        ui->show();
        QTRY_VERIFY(ui->vod_player->overlay->isVisible());
        QVERIFY(ui->vod_player->tech_overlay->isHidden());
        QVERIFY(ui->live_player->overlay->isHidden());
        ui->vod_player->overlay->hide();
    }

    // The destination depends on the page that is left, on the view and, for the player page, on
    // how playback was started; the last two columns tell which frames are visible afterwards.
    void back_goes_where_it_came_from_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("from_page");
        QTest::addColumn<bool>("from_file");
        QTest::addColumn<bool>("from_series");
        QTest::addColumn<QString>("to_page");
        QTest::addColumn<bool>("sidebar");
        QTest::addColumn<bool>("nav");

        QTest::newRow("movie player -> detail")
            << "movie"
            << "vod_player_page" << false << false << "detail_page" << false << false;
        QTest::newRow("episode player -> series")
            << "series_stub"
            << "vod_player_page" << false << true << "series_page" << false << false;
        QTest::newRow("local file -> home") << "movie"
                                            << "vod_player_page" << true << false << "home_page" << false << false;
        QTest::newRow("detail in home -> home") << "home"
                                                << "detail_page" << false << false << "home_page" << false << true;
        QTest::newRow("detail in movies -> grid") << "movie"
                                                  << "detail_page" << false << false << "grid_page" << true << true;
        QTest::newRow("series -> detail") << "series_stub"
                                          << "series_page" << false << false << "detail_page" << false << true;
        QTest::newRow("live page stays") << "live"
                                         << "live_page" << false << false << "live_page" << true << true;
    }

    void back_goes_where_it_came_from() {
        QFETCH(QString, view);
        QFETCH(QString, from_page);
        QFETCH(bool, from_file);
        QFETCH(bool, from_series);
        QFETCH(QString, to_page);
        QFETCH(bool, sidebar);
        QFETCH(bool, nav);
        const QHash<QString, QWidget*> pages{{"home_page", ui->home_page},     {"grid_page", ui->grid_page},
                                             {"live_page", ui->live_page},     {"vod_player_page", ui->vod_player_page},
                                             {"series_page", ui->series_page}, {"detail_page", ui->detail_page}};
        // Comes before the page is set, because switching the view picks a page of its own.
        ui->switch_main_tab(view);
        ui->launched_from_file = from_file;
        ui->launched_from_series = from_series;
        ui->content_stack->setCurrentWidget(pages[from_page]);
        // Full screen hides the navigation bar, so a row that expects it visible proves that going
        // back restored it.
        ui->set_fullscreen_mode(true);
        QVERIFY(ui->nav_frame->isHidden());

        // The player's signal stands for "back" in all rows, also those that start on another
        // page.
        emit ui->vod_player->back_requested();
        QCOMPARE(ui->content_stack->currentWidget(), pages[to_page]);
        QCOMPARE(ui->sidebar_frame->isVisible(), sidebar);
        QCOMPARE(ui->nav_frame->isVisible(), nav);
        if (to_page == QLatin1String("live_page")) {
            QVERIFY(ui->live_channel_list_frame->isVisible());
            QVERIFY(ui->live_player_info->isVisible());
        }
        // Each row sets both flags itself; this is for the tests that follow.
        ui->launched_from_file = false;
        ui->launched_from_series = false;
    }

    void local_file_plays_full_screen_and_back_leads_home_data() {
        QTest::addColumn<bool>("choose");
        QTest::newRow("dialog cancelled") << false;  // first: nothing has played yet
        QTest::newRow("file chosen") << true;
    }

    void local_file_plays_full_screen_and_back_leads_home();

    // Signing out has to leave full screen as well, or the login page would cover the screen. It
    // comes last because the window stays signed out.
    void logout_from_the_player_page() {
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        ui->content_stack->setCurrentWidget(ui->vod_player_page);
        ui->set_fullscreen_mode(true);
        QVERIFY(ui->isFullScreen() || ui->windowState().testFlag(Qt::WindowFullScreen));
        ui->logout();
        QVERIFY(!ui->windowState().testFlag(Qt::WindowFullScreen));
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QVERIFY(ui->nav_frame->isHidden());
        QVERIFY(ui->body_frame->isHidden());
    }
};

// Opens the account dialog twice through its tile: first with a valid account, where it is also
// dragged, then after a refused reload. The same callback serves both.
void TestUiWindow::account_dialog_values_and_dragging() {
    QTest::mouseClick(ui->btn_home, Qt::LeftButton);
    QPoint moved_by;
    QString value_seen;
    // Starts as true, so the test fails if the dragging part did not run.
    bool right_button_moved = true;
    ModalCatcher catcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<AccountDialog*>(modal);
        if (dialog == nullptr) return true;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Unlimited") || label->text() == QStringLiteral("N/A"))
                value_seen = label->text();
        // The drag is tried on the first opening; the second reads "N/A" and goes straight to
        // closing.
        if (value_seen == QStringLiteral("Unlimited")) {
            dialog->grab().save(artifact_path(QStringLiteral("account_dialog.png")));
            const QPoint start = dialog->pos();
            // A drag with the right button has to leave the dialog where it is.
            QTest::mousePress(dialog, Qt::RightButton, {}, QPoint(40, 20));
            QTest::mouseMove(dialog, QPoint(140, 70));
            QTest::mouseRelease(dialog, Qt::RightButton, {}, QPoint(140, 70));
            right_button_moved = dialog->pos() != start;
            // From (40, 20) to (100, 45) the dialog has to move by (60, 25). The release is given
            // relative to the dialog, which has moved by then, so it must not add to the distance.
            QTest::mousePress(dialog, Qt::LeftButton, {}, QPoint(40, 20));
            QTest::mouseMove(dialog, QPoint(100, 45));
            QTest::mouseRelease(dialog, Qt::LeftButton, {}, QPoint(100, 45));
            moved_by = dialog->pos() - start;
        }
        // The callback closes the dialog itself and returns false on this path.
        QTest::mouseClick(dialog->close_button(), Qt::LeftButton);
        return false;
    });
    QTest::mouseClick(ui->tile_account, Qt::LeftButton);
    QTRY_COMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen[0].class_name, QStringLiteral("velto::AccountDialog"));
    QCOMPARE(value_seen, QStringLiteral("Unlimited"));
    QVERIFY(!right_button_moved);
    QCOMPARE(moved_by, QPoint(60, 25));
    // Closed, it hands the keyboard back to the window.
    QTRY_COMPARE(QApplication::activeWindow(), ui.get());

    // After a reload refused by the server, the dialog has nothing to show.
    Fault refused;
    refused.kind = Fault::Kind::AuthZero;
    refused.text = QStringLiteral("Active");
    provider.set_fault(QStringLiteral("account"), refused);
    // One reload has to start exactly one load, so the counter is expected to rise by one.
    const quint64 before = ui->load_generation;
    ui->handle_reload();
    QTRY_VERIFY_WITH_TIMEOUT(
        ui->current_user_data.has_value() && ui->current_user_data->toObject().contains(QStringLiteral("error")),
        30000);
    QCOMPARE(ui->load_generation, before + 1);
    // Taken back before the next steps, so later account requests are answered normally.
    provider.clear_faults();
    QVERIFY(on_home_page(*ui));  // the error went to the hidden login page
    // Forgets "Unlimited" from the first opening, which would otherwise send the callback into the
    // drag again and hide a missing "N/A".
    value_seen.clear();
    QTest::mouseClick(ui->tile_account, Qt::LeftButton);
    QTRY_COMPARE(catcher.seen.size(), 2);
    QCOMPARE(value_seen, QStringLiteral("N/A"));
}

// Opens a file through the home page's tile. A cancelled dialog must change nothing; a chosen file
// has to play in full screen, and back has to lead home.
void TestUiWindow::local_file_plays_full_screen_and_back_leads_home() {
    QFETCH(bool, choose);
    const QString path = QStringLiteral(VELTO_MEDIA_DIR "/movie.mp4");
    QVERIFY(QFile::exists(path));
    ui->switch_main_tab(QStringLiteral("home"), ui->btn_home);
    ui->logout();  // the file tile also works from the signed-out state's last page
    // Signing out shows the login page and hides both frames; these lines bring the main page back
    // by hand, without signing in again.
    ui->top_stack->setCurrentWidget(ui->main_app_container);
    ui->nav_frame->show();
    ui->body_frame->show();

    ModalCatcher catcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) return true;
        if (!choose) return true;
        // Typed into the name field, as a user would; the folder view loads in the background.
        auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name_edit != nullptr) name_edit->setText(path);
        // The dialog takes in the typed name with a delay; accepting it earlier could return
        // another selection. On a timeout the state is logged and the checks below decide.
        if (!QTest::qWaitFor([&] { return dialog->selectedFiles() == QStringList{path}; }, 10000))
            qWarning() << "file dialog holds" << dialog->selectedFiles() << "in" << dialog->directory().path();
        // QFileDialog makes done() protected while it is public in QDialog, so the call goes
        // through the base class and still reaches the dialog's own version.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        return false;
    });
    QTest::mouseClick(ui->tile_file, Qt::LeftButton);
    QTRY_COMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("Select Video File"));

    if (!choose) {
        QCOMPARE(ui->content_stack->currentWidget(), ui->home_page);
        QVERIFY(!ui->launched_from_file);
        QVERIFY(!ui->vod_player->current_url.has_value());
        // The keyboard is back on the tile that opened the dialog.
        QTRY_COMPARE(QApplication::activeWindow(), ui.get());
        QCOMPARE(QApplication::focusWidget(), ui->tile_file);
        return;
    }
    QCOMPARE(ui->content_stack->currentWidget(), ui->vod_player_page);
    // Although it was opened from home, the file counts as a movie, and the Movies button is
    // highlighted.
    QCOMPARE(ui->current_view_type, QStringLiteral("movie"));
    QCOMPARE(ui->btn_movies->styleSheet(), kActiveStyle);
    QVERIFY(ui->launched_from_file);
    QVERIFY(!ui->launched_from_series);
    // The player holds the plain path, not a file URL.
    QCOMPARE(ui->vod_player->current_url, std::optional<QString>(path));
    QVERIFY(ui->windowState().testFlag(Qt::WindowFullScreen));
    QVERIFY(ui->nav_frame->isHidden());
    QVERIFY(ui->sidebar_frame->isHidden());
    // The closed dialog hands the keyboard back to the window (a bare X server leaves none active): the player
    // has it, for its keys.
    QTRY_COMPARE(QApplication::activeWindow(), ui.get());
    QCOMPARE(QApplication::focusWidget(), ui->vod_player);

    emit ui->vod_player->back_requested();
    QCOMPARE(ui->content_stack->currentWidget(), ui->home_page);
    QVERIFY(!ui->windowState().testFlag(Qt::WindowFullScreen));
    QVERIFY(ui->sidebar_frame->isHidden());
    ui->launched_from_file = false;
}

// The test class is declared in a .cpp, so its generated meta-object code has to be included here,
// after the class.
QTEST_MAIN(TestUiWindow)
#include "test_ui_window.moc"
