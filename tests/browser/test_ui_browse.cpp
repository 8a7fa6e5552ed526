// Browsing in the real window against the local provider: category rows and filtering, favorites through the
// context menu, recently viewed, search in a view and on the home page, what screen readers see.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "browser/marked_lists.h"
#include "browser_fixture.h"
#include "images/image_loader.h"
#include "screen_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

constexpr int kMovies = 1000;
constexpr int kLive = 30;
constexpr int kSeries = 10;

bool is_saga(int i) { return i % 8 == 0 && i < 960; }  // 120 of them
QString movie_name(int i) {
    return is_saga(i) ? QStringLiteral("Star Saga %1").arg(i) : QStringLiteral("Movie %1").arg(i);
}
int movie_category(int i) { return i < 4 ? 4 : i == 4 ? 5 : i == 5 ? 6 : 1 + i % 3; }
qint64 movie_added(int i) { return 1600000000 + i % 10; }  // many equal values
QString live_name(int i) {
    return i == 5   ? QStringLiteral("Zebra One")
           : i == 6 ? QStringLiteral("Zebra Two")
                    : QStringLiteral("Channel %1").arg(i);
}
qint64 live_added(int i) { return 1600000000 + (i * 7 % kLive) * 100; }

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

QJsonArray categories(const QStringList& names) {
    QJsonArray out;
    for (int i = 0; i < names.size(); ++i)
        out.append(QJsonObject{{"category_id", QString::number(i + 1)}, {"category_name", names[i]}});
    return out;
}

void serve_catalogue(LocalProvider& provider) {
    const QString images = provider.server_url() + QStringLiteral("/images/");
    QJsonArray live;
    for (int i = 0; i < kLive; ++i)
        live.append(QJsonObject{{"name", live_name(i)},
                                {"stream_id", i + 1},
                                {"stream_icon", images + QStringLiteral("live/%1.png").arg(i + 1)},
                                {"added", QString::number(live_added(i))},
                                {"category_id", QString::number(1 + i % 2)}});
    QJsonArray movies;
    for (int i = 0; i < kMovies; ++i)
        movies.append(QJsonObject{{"name", movie_name(i)},
                                  {"stream_id", 1000001 + i},
                                  {"stream_icon", images + QStringLiteral("movie/%1.jpg").arg(1000001 + i)},
                                  {"added", QString::number(movie_added(i))},
                                  {"category_id", QString::number(movie_category(i))},
                                  {"container_extension", "mp4"}});
    QJsonArray series;
    for (int i = 0; i < kSeries; ++i)
        series.append(QJsonObject{{"name", QStringLiteral("Series %1").arg(i)},
                                  {"series_id", i + 1},
                                  {"cover", images + QStringLiteral("series/%1.webp").arg(i + 1)},
                                  {"last_modified", QString::number(1600000000 + i)},
                                  {"category_id", QString::number(i < 3 ? 1 : 2)}});
    provider.set_action_body("get_live_categories", json(categories({"News", "Sports"})));
    provider.set_action_body("get_live_streams", json(live));
    provider.set_action_body("get_vod_categories",
                             json(categories({"Action", "Zulu", "alpha", "Kids (Cartoons)", "All", "Favorites"})));
    provider.set_action_body("get_vod_streams", json(movies));
    provider.set_action_body("get_series_categories", json(categories({"Saga Shows", "Drama%2BCrime %1"})));
    provider.set_action_body("get_series", json(series));
}

QStringList names(const QList<ChannelPtr>& records) {
    QStringList out;
    for (const ChannelPtr& c : records) out << c->name();
    return out;
}

QStringList category_rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + QStringLiteral(" | ") + list->item(i)->data(Qt::UserRole).toString();
    return out;
}

void click_row(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Opens the context menu of `view` at `pos` as a right click does; returns the texts of its actions. With
// `choose`, picks the first action.
QStringList context_menu(QAbstractItemView* view, const QPoint& pos, bool choose) {
    QStringList texts;
    bool opened = false;
    QTimer::singleShot(200, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        opened = true;
        for (QAction* action : menu->actions()) texts << action->text();
        if (choose && !menu->actions().isEmpty()) menu->actions().first()->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    QTest::qWait(400);
    return opened ? texts : QStringList{};
}

QImage save_screen(const QString& name) {
    QCoreApplication::processEvents();
    QTest::qWait(100);
    const QImage shot = capture_screen();
    shot.save(artifact_path(name));
    return shot;
}

// How a scroll bar looks on a capture: light pixels (the platform's grey bars, or bare white outlines) and
// pixels that stand out from the darkest one (the handle).
struct BarLook {
    int light = 0;
    int handle = 0;
};

BarLook bar_look(const QImage& shot, const QScrollBar* bar) {
    const QRect r = screen_rect_of(bar).intersected(shot.rect());
    int darkest = 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) darkest = std::min(darkest, shot.pixelColor(x, y).value());
    BarLook look;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int value = shot.pixelColor(x, y).value();
            look.light += value > 150 ? 1 : 0;
            look.handle += value > darkest + 15 ? 1 : 0;
        }
    return look;
}

// A dark bar with a visible handle, as on every page of the window.
void verify_dark_scroll_bar(const QImage& shot, const QScrollBar* bar) {
    QVERIFY(bar->isVisible());
    const BarLook look = bar_look(shot, bar);
    QVERIFY2(look.light == 0, qPrintable(QStringLiteral("%1 light pixels").arg(look.light)));
    QVERIFY2(look.handle > 100, qPrintable(QStringLiteral("%1 handle pixels").arg(look.handle)));
}

bool wait_for_pictures() {
    const bool idle = QTest::qWaitFor([] { return ImageLoader::instance().pending_fetches() == 0; }, 20000);
    QTest::qWait(200);
    return idle;
}

}  // namespace

class TestUiBrowse : public QObject {
    Q_OBJECT

    LocalProvider provider;
    std::unique_ptr<UI> ui;

    QList<ChannelPtr> movies() const {
        QList<ChannelPtr> out;
        for (const ChannelPtr& c : ui->channels)
            if (c->stream_type() == QLatin1String("movie")) out << c;
        return out;
    }

    // The keyboard goes to the window that has the input focus; no window manager here gives it.
    bool give_window_the_keyboard() {
        return xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                        QLatin1Char('^') + QRegularExpression::escape(ui->windowTitle()) + QLatin1Char('$'),
                        QStringLiteral("windowfocus"), QStringLiteral("--sync")});
    }

    // Presses the real Menu key and picks the first action of the menu it opens; the menu's action texts,
    // or "no key" when the key could not be sent.
    static QStringList menu_key_picks_first() {
        QStringList texts;
        QTimer::singleShot(300, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* action : menu->actions()) texts << action->text();
            if (!menu->actions().isEmpty()) menu->actions().first()->trigger();
            menu->close();
        });
        if (!real_key(QStringLiteral("Menu"))) return {QStringLiteral("no key")};
        QTest::qWait(600);
        return texts;
    }

private slots:
    void initTestCase() {
        prepare_app_paths();
        clear_stored_state();
        QVERIFY(provider.start());
        serve_catalogue(provider);
    }

    void cleanupTestCase() { ui.reset(); }

    // Runs first: it starts the window on a settings file written by an earlier version.
    void clear_form_entries_are_masked_and_rewritten_at_start() {
        const QString clear_fav = provider.stream_url("movie", "1000007", "mp4");  // "Movie 6" in Action
        const QString clear_recent = provider.stream_url("movie", "1000008", "mp4");
        const QString masked_recent = mask_credentials(clear_recent);
        const QString other_recent = mask_credentials(provider.stream_url("live", "3", "ts"));
        QVERIFY(clear_fav.contains(QStringLiteral("/pass/")));
        {
            QSettings settings = stored_settings();
            settings.setValue("favorites", QStringList{clear_fav});
            settings.setValue("recently_viewed", QStringList{clear_recent, other_recent, masked_recent});
            settings.sync();
        }

        ui = std::make_unique<UI>();
        // Rewritten at once, before any toggle or play: the clear password has left the file.
        QFile file(stored_settings().fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(!stored.contains("/pass/"));
        QVERIFY(stored.contains("/***/"));
        QCOMPARE(stored_settings().value("recently_viewed").toStringList(), (QStringList{masked_recent, other_recent}));
        QCOMPARE(ui->recently_viewed, (QStringList{masked_recent, other_recent}));
        QCOMPARE(ui->favorites, QSet<QString>{mask_credentials(clear_fav)});

        ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(ui.get()));
        QVERIFY(sign_in(*ui, provider));

        // The entries match their records: counts in the Movies view, and the favorites row lists it.
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        QCOMPARE(ui->cat_list->item(0)->text(), QStringLiteral("⭐ Favorites (1)"));
        QCOMPARE(ui->cat_list->item(1)->text(), QStringLiteral("🕒 Recently Viewed (1)"));
        click_row(ui->cat_list, 0);
        QCOMPARE(names(model_records(ui->grid_view)), QStringList{QStringLiteral("Movie 6")});

        // Back to a clean state for the tests that follow.
        ui->toggle_favorite(model_records(ui->grid_view).first());
        ui->recently_viewed.clear();
        QCOMPARE(ui->favorites.size(), 0);
    }

    void category_rows_and_filtering() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->grid_page);
        int per_group[4] = {};
        for (int i = 6; i < kMovies; ++i) ++per_group[movie_category(i)];
        // Code-point order; a category may carry the name of a special row.
        const QStringList expected{"⭐ Favorites (0) | Favorites",
                                   "🕒 Recently Viewed (0) | Recently Viewed",
                                   "All (1000) | All",
                                   QStringLiteral("Action (%1) | Action").arg(per_group[1]),
                                   "All (1) | All",
                                   "Favorites (1) | Favorites",
                                   "Kids (Cartoons) (4) | Kids (Cartoons)",
                                   QStringLiteral("Zulu (%1) | Zulu").arg(per_group[2]),
                                   QStringLiteral("alpha (%1) | alpha").arg(per_group[3])};
        QCOMPARE(category_rows(ui->cat_list), expected);

        // 1,000 movies: 200 posters, the first 200 in catalogue order, newest first, ties in catalogue order.
        QList<int> first200;
        for (int i = 0; i < 200; ++i) first200 << i;
        std::stable_sort(first200.begin(), first200.end(),
                         [](int a, int b) { return movie_added(a) > movie_added(b); });
        QStringList expected_grid;
        for (int i : first200) expected_grid << movie_name(i);
        QCOMPARE(names(model_records(ui->grid_view)), expected_grid);

        // The full category name filters; the title stops at its first " (".
        click_row(ui->cat_list, 6);
        QCOMPARE(ui->current_category, QStringLiteral("Kids (Cartoons)"));
        QCOMPARE(ui->grid_title->text(), QStringLiteral("Kids"));
        QCOMPARE(names(model_records(ui->grid_view)),
                 (QStringList{movie_name(3), movie_name(2), movie_name(1), movie_name(0)}));

        // A category named like a special row chooses the special selection.
        click_row(ui->cat_list, 4);
        QCOMPARE(ui->current_category, QStringLiteral("All"));
        QCOMPARE(model_records(ui->grid_view).size(), 200);
        click_row(ui->cat_list, 5);
        QCOMPARE(ui->current_category, QStringLiteral("Favorites"));
        QCOMPARE(ui->grid_title->text(), QStringLiteral("Favorites"));
        QCOMPARE(model_records(ui->grid_view).size(), 0);
        ui->update_category_list(true);
        QCOMPARE(ui->cat_list->currentRow(), 0);

        // Live channels: newest first, numbered in that order by the painter.
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const QList<ChannelPtr> live = model_records(ui->live_list_view);
        QCOMPARE(live.size(), kLive);
        for (int i = 1; i < live.size(); ++i) QVERIFY(live[i - 1]->added() > live[i]->added());
        QVERIFY(wait_for_pictures());
        const QImage shot = save_screen(QStringLiteral("live_page_channel_rows.png"));
        // The first two rows alternate their colours on screen.
        const QRect first = ui->live_list_view->visualRect(ui->live_list_view->model()->index(0, 0));
        const QPoint at = ui->live_list_view->viewport()->mapToGlobal(QPoint(first.left() + 3, first.top() + 3));
        const QPoint below = at + QPoint(0, first.height());
        QCOMPARE(shot.pixelColor(at).name(), QStringLiteral("#1a1231"));
        QCOMPARE(shot.pixelColor(below).name(), QStringLiteral("#150d26"));

        // A name is shown as the server wrote it, "%" sequences and all (an escaped "+", a stray "%1"), in its
        // row and in the grid's title.
        QTest::mouseClick(ui->btn_series, Qt::LeftButton);
        const QString odd = QStringLiteral("Drama%2BCrime %1");
        const QStringList series_rows = category_rows(ui->cat_list);
        const qsizetype odd_row = series_rows.indexOf(odd + QStringLiteral(" (") + QString::number(kSeries - 3) +
                                                      QStringLiteral(") | ") + odd);
        QVERIFY2(odd_row >= 0, qPrintable(series_rows.join(QLatin1Char('\n'))));
        click_row(ui->cat_list, static_cast<int>(odd_row));
        QCOMPARE(ui->current_category, odd);
        QCOMPARE(ui->grid_title->text(), odd);
        QCOMPARE(model_records(ui->grid_view).size(), kSeries - 3);
    }

    void favorites_from_the_context_menu() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        click_row(ui->cat_list, 3);  // Action
        QCOMPARE(ui->current_category, QStringLiteral("Action"));
        const QList<ChannelPtr> before = model_records(ui->grid_view);
        const ChannelPtr target = before.first();
        const QPoint poster = ui->grid_view->visualRect(ui->grid_view->model()->index(0, 0)).center();

        QCOMPARE(context_menu(ui->grid_view, poster, true), QStringList{QStringLiteral("Add to Favorites")});
        QVERIFY(ui->favorites.contains(marked_key(*target)));
        QCOMPARE(ui->current_category, QStringLiteral("Action"));
        QCOMPARE(ui->cat_list->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("Action"));
        QCOMPARE(model_records(ui->grid_view), before);  // unchanged
        // Said as well as starred: a screen reader hears the category and the mark after the name, the mark as
        // soon as it is set.
        const auto description = [this](int row) {
            return ui->grid_view->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
        };
        QCOMPARE(description(0), QStringLiteral("Action, favorite"));
        QCOMPARE(description(1), QStringLiteral("Action"));
        QCOMPARE(ui->cat_list->item(0)->text(), QStringLiteral("⭐ Favorites (1)"));
        const QStringList stored = stored_settings().value("favorites").toStringList();
        QCOMPARE(stored, QStringList{marked_key(*target)});
        QVERIFY(!stored.first().contains(QStringLiteral("/pass/")));

        // The star is on screen on the first poster.
        QVERIFY(wait_for_pictures());
        const QImage shot = save_screen(QStringLiteral("movie_grid_posters_favorite.png"));
        const QRect tile = ui->grid_view->visualRect(ui->grid_view->model()->index(0, 0));
        const QRect image_box(tile.left() + 10, tile.top() + 10, tile.width() - 20, tile.height() - 50);
        const QPoint picture = ui->grid_view->viewport()->mapToGlobal(image_box.center() + QPoint(0, 40));
        QVERIFY2(shot.pixelColor(picture).name() != QStringLiteral("#110b1c"), "the poster picture is drawn");
        verify_dark_scroll_bar(shot, ui->grid_view->verticalScrollBar());
        if (QTest::currentTestFailed()) return;

        // The favorites row lists it; removing it there takes it out at once.
        click_row(ui->cat_list, 0);
        QCOMPARE(model_records(ui->grid_view), QList<ChannelPtr>{target});
        // A right click beside the only poster opens no menu.
        QCOMPARE(
            context_menu(ui->grid_view,
                         QPoint(ui->grid_view->viewport()->width() - 5, ui->grid_view->viewport()->height() - 5), true),
            QStringList{});
        QCOMPARE(context_menu(ui->grid_view, poster, true), QStringList{QStringLiteral("Remove from Favorites")});
        QCOMPARE(model_records(ui->grid_view).size(), 0);
        QCOMPARE(ui->cat_list->item(0)->text(), QStringLiteral("⭐ Favorites (0)"));
        QCOMPARE(ui->current_category, QStringLiteral("Favorites"));
        QCOMPARE(stored_settings().value("favorites").toStringList(), QStringList{});

        // The live list has the same menu.
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const QPoint row = ui->live_list_view->visualRect(ui->live_list_view->model()->index(0, 0)).center();
        QCOMPARE(context_menu(ui->live_list_view, row, true), QStringList{QStringLiteral("Add to Favorites")});
        QCOMPARE(ui->cat_list->item(0)->text(), QStringLiteral("⭐ Favorites (1)"));
        QCOMPARE(context_menu(ui->live_list_view, row, true), QStringList{QStringLiteral("Remove from Favorites")});
    }

    // Two running copies of the program share the settings file. Each change starts from what is stored
    // then, so a favorite, a recently viewed entry or a watched mark the other copy stored meanwhile stays.
    void marks_stored_by_another_running_copy_are_kept() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        click_row(ui->cat_list, 3);  // Action
        const QList<ChannelPtr> shown = model_records(ui->grid_view);
        QVERIFY(shown.size() >= 2);
        const ChannelPtr mine = shown[0];
        const ChannelPtr theirs = shown[1];
        {
            QSettings other = stored_settings();
            other.setValue("favorites", QStringList{marked_key(*theirs)});
            other.setValue("recently_viewed", QStringList{marked_key(*theirs)});
            other.setValue("watched_episodes", QStringList{QStringLiteral("their-episode")});
            other.sync();
        }
        ui->toggle_favorite(mine);
        ui->add_to_recently_viewed(mine);
        ui->mark_watched({QStringLiteral("my-episode")});

        const QSettings stored = stored_settings();
        const QStringList favorites = stored.value("favorites").toStringList();
        QCOMPARE(QSet<QString>(favorites.cbegin(), favorites.cend()),
                 (QSet<QString>{marked_key(*mine), marked_key(*theirs)}));
        QCOMPARE(stored.value("recently_viewed").toStringList(), (QStringList{marked_key(*mine), marked_key(*theirs)}));
        QCOMPARE(stored.value("watched_episodes").toStringList(),
                 (QStringList{QStringLiteral("my-episode"), QStringLiteral("their-episode")}));
        // The window follows what is stored: both stars, both rows.
        QCOMPARE(ui->favorites, (QSet<QString>{marked_key(*mine), marked_key(*theirs)}));
        QCOMPARE(ui->cat_list->item(0)->text(), QStringLiteral("⭐ Favorites (2)"));

        // Back to a clean state for the tests that follow.
        ui->toggle_favorite(mine);
        ui->toggle_favorite(theirs);
        ui->recently_viewed.clear();
        QSettings clean = stored_settings();
        clean.remove("recently_viewed");
        clean.remove("watched_episodes");
        clean.sync();
        ui->watched_episodes.clear();
        QCOMPARE(ui->favorites.size(), 0);
    }

    // A settings file that cannot be written (a full disk, a read-only home) is said, once on screen and on the
    // console at each change; once it can be written again, the next change is stored with the earlier ones.
    void an_unwritable_settings_file_is_reported() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const QList<ChannelPtr> all = movies();
        const QString file = stored_settings().fileName();
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Even the superuser, who runs the test in CI, cannot write a file where a folder is.
        QVERIFY(QFile::remove(file) || !QFile::exists(file));
        QVERIFY(QDir().mkpath(file));
        LogCapture log;
        ui->toggle_favorite(all[0]);
        ui->add_to_recently_viewed(all[0]);
        const QString error = QStringLiteral("ERROR: The settings file %1 could not be written").arg(file);
        QCOMPARE(log.lines().filter(error).size(), 2);
        int toasts = 0;
        for (QLabel* label : ui->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->text() == QStringLiteral("Your change could not be saved: the settings file cannot be written."))
                ++toasts;
        QCOMPARE(toasts, 1);

        QVERIFY(QDir(file).removeRecursively());
        QFile restored(file);
        QVERIFY(restored.open(QIODevice::WriteOnly));
        restored.write(before);
        restored.close();
        ui->toggle_favorite(all[1]);
        QCOMPARE(log.lines().filter(error).size(), 2);
        // The changes that could not be written were kept, and go with the first write that succeeds.
        const QStringList favorites = stored_settings().value("favorites").toStringList();
        QCOMPARE(QSet<QString>(favorites.cbegin(), favorites.cend()),
                 (QSet<QString>{marked_key(*all[0]), marked_key(*all[1])}));
        QCOMPARE(stored_settings().value("recently_viewed").toStringList(), QStringList{marked_key(*all[0])});

        ui->toggle_favorite(all[0]);
        ui->toggle_favorite(all[1]);
        QVERIFY(stored_settings().value("favorites").toStringList().isEmpty());
        QSettings clean = stored_settings();
        clean.remove("recently_viewed");
        clean.sync();
        ui->recently_viewed.clear();
    }

    void recently_viewed_keeps_the_fifty_latest() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const QList<ChannelPtr> all = movies();
        for (int i = 0; i < 51; ++i) ui->add_to_recently_viewed(all[i]);
        QStringList stored = stored_settings().value("recently_viewed").toStringList();
        QCOMPARE(stored.size(), 50);
        QCOMPARE(stored.first(), marked_key(*all[50]));
        QVERIFY(!stored.contains(marked_key(*all[0])));
        QCOMPARE(ui->cat_list->item(1)->text(), QStringLiteral("🕒 Recently Viewed (50)"));

        // Played again: to the front, no repeat. An episode takes a place but counts in no row.
        ui->add_to_recently_viewed(all[10]);
        const auto episode = std::make_shared<const Channel>(
            QStringLiteral("Episode"), provider.stream_url("series", "ep1", "mp4"), QStringLiteral("8"), std::nullopt,
            QStringLiteral("series_episode"), 0, QStringLiteral("ep1"));
        ui->add_to_recently_viewed(episode);
        stored = stored_settings().value("recently_viewed").toStringList();
        QCOMPARE(stored.size(), 50);
        QCOMPARE(stored[0], marked_key(*episode));
        QCOMPARE(stored[1], marked_key(*all[10]));
        QCOMPARE(stored.count(marked_key(*all[10])), 1);
        QCOMPARE(ui->cat_list->item(1)->text(), QStringLiteral("🕒 Recently Viewed (49)"));

        click_row(ui->cat_list, 1);
        const QList<ChannelPtr> shown = model_records(ui->grid_view);
        QCOMPARE(shown.size(), 49);
        QCOMPARE(shown[0], all[10]);
        QCOMPARE(shown[1], all[50]);
        QCOMPARE(shown[2], all[49]);
    }

    void search_narrows_the_view() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        ui->search_input->setFocus();
        QTest::keyClicks(ui->search_input, QStringLiteral("SaGA"));
        QCOMPARE(ui->search_text, QStringLiteral("saga"));
        QCOMPARE(ui->content_stack->currentWidget(), ui->grid_page);
        QList<ChannelPtr> shown = model_records(ui->grid_view);
        QCOMPARE(shown.size(), 120);
        for (const ChannelPtr& c : shown) QVERIFY(c->name().startsWith(QStringLiteral("Star Saga")));
        // Within the chosen category; the counts ignore the text.
        click_row(ui->cat_list, 3);
        shown = model_records(ui->grid_view);
        QVERIFY(!shown.isEmpty());
        for (const ChannelPtr& c : shown) {
            QVERIFY(c->name().startsWith(QStringLiteral("Star Saga")));
            QCOMPARE(c->group(), QStringLiteral("Action"));
        }
        QCOMPARE(ui->cat_list->item(2)->text(), QStringLiteral("All (1000)"));
        ui->search_input->clear();
        QCOMPARE(model_records(ui->grid_view).size(), 200);
    }

    void search_on_home_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<int>>("strip_sizes");

        QTest::newRow("movies, counted before the cut")
            << "SAGA" << QStringList{"🎬 Movie Results (120)"} << QList<int>{50};
        QTest::newRow("live only") << "zebra" << QStringList{"📺 Live TV Results (2)"} << QList<int>{2};
        QTest::newRow("every kind") << "e"
                                    << QStringList{"📺 Live TV Results (30)", "🎬 Movie Results (880)",
                                                   "🎞 Series Results (10)"}
                                    << QList<int>{30, 50, 10};
        QTest::newRow("nothing") << "qqq" << QStringList{} << QList<int>{};
    }

    void search_on_home() {
        QFETCH(QString, text);
        QFETCH(QStringList, headers);
        QFETCH(QList<int>, strip_sizes);
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        ui->search_input->setText(text);
        QCOMPARE(ui->content_stack->currentWidget(), ui->search_results_page);
        QVERIFY(ui->sidebar_frame->isHidden());
        QCoreApplication::processEvents();  // old strips go by deferred deletion

        QStringList seen_headers;
        QList<int> seen_sizes;
        QList<QListView*> strips;
        bool none_label = false;
        for (int i = 0; i < ui->search_scroll_layout->count(); ++i) {
            QWidget* entry = ui->search_scroll_layout->itemAt(i)->widget();
            if (entry == nullptr) continue;
            if (auto* label = qobject_cast<QLabel*>(entry))
                none_label = label->text() == QStringLiteral("No results found.");
            for (QLabel* label : entry->findChildren<QLabel*>()) seen_headers << label->text();
            for (QListView* strip : entry->findChildren<QListView*>()) {
                strips << strip;
                seen_sizes << strip->model()->rowCount();
            }
        }
        QCOMPARE(seen_headers, headers);
        QCOMPARE(seen_sizes, strip_sizes);
        QCOMPARE(none_label, headers.isEmpty());
        // A screen reader says the strips' names without their icons, and hears the outcome in the search box
        // where the keyboard is while typing.
        QStringList spoken_headers;
        for (const QString& header : headers) spoken_headers << header.section(QLatin1Char(' '), 1);
        QStringList strip_names;
        for (QListView* strip : strips)
            strip_names << QAccessible::queryAccessibleInterface(strip)->text(QAccessible::Name);
        QStringList expected_names;
        for (const QString& header : spoken_headers) expected_names << header.section(QStringLiteral(" ("), 0, 0);
        QCOMPARE(strip_names, expected_names);
        QCOMPARE(QAccessible::queryAccessibleInterface(ui->search_input)->text(QAccessible::Description),
                 headers.isEmpty() ? QStringLiteral("No results found.") : spoken_headers.join(QStringLiteral(", ")));

        if (text == QLatin1String("SAGA")) {
            // The first 50 matches in catalogue order, unsorted; the category plays no part.
            QStringList expected;
            for (int i = 0; i < kMovies && expected.size() < 50; ++i)
                if (is_saga(i)) expected << movie_name(i);
            QCOMPARE(names(model_records(strips.first())), expected);
            QCOMPARE(strips.first()->height(), 280);
            QVERIFY(wait_for_pictures());
            const QImage shot = save_screen(QStringLiteral("home_search_results.png"));
            verify_dark_scroll_bar(shot, strips.first()->horizontalScrollBar());
            if (QTest::currentTestFailed()) return;
            // A movie result opens its detail page.
            const QModelIndex first = strips.first()->model()->index(0, 0);
            QTest::mouseClick(strips.first()->viewport(), Qt::LeftButton, {},
                              strips.first()->visualRect(first).center());
            QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
            QCOMPARE(ui->current_channel, model_records(strips.first()).first());
            // The counts were the results page's; the detail page has none to tell.
            QCOMPARE(ui->search_input->accessibleDescription(), QString());
        }
        if (text == QLatin1String("zebra")) QCOMPARE(strips.first()->height(), 100);
        if (text == QLatin1String("e") && wait_for_pictures()) {
            const QImage shot = save_screen(QStringLiteral("home_search_every_kind.png"));
            verify_dark_scroll_bar(shot, ui->search_scroll_area->verticalScrollBar());
            if (QTest::currentTestFailed()) return;
        }

        // Clearing the box (its clear button empties it) brings the home page back.
        ui->search_input->clear();
        QCOMPARE(ui->content_stack->currentWidget(), ui->home_page);
        QCOMPARE(ui->search_input->accessibleDescription(), QString());
    }

    void screen_readers_see_names() {
        QCOMPARE(ui->login_host->accessibleName(), QStringLiteral("Server URL"));
        QCOMPARE(ui->login_username->accessibleName(), QStringLiteral("Username"));
        QCOMPARE(ui->login_password->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(ui->search_input->accessibleName(), QStringLiteral("Search"));
        QCOMPARE(ui->tile_live->accessibleName(), QStringLiteral("Live"));
        QCOMPARE(ui->tile_settings->accessibleName(), QStringLiteral("Settings"));

        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const ChannelPtr first = model_records(ui->grid_view).first();
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(ui->grid_view);
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Posters"));
        QAccessibleInterface* item = grid->child(0);
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(QAccessible::Name), first->name());
        QCOMPARE(item->text(QAccessible::Description), first->group());

        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        QAccessibleInterface* live = QAccessible::queryAccessibleInterface(ui->live_list_view);
        QCOMPARE(live->child(0)->text(QAccessible::Name), model_records(ui->live_list_view).first()->name());
    }

    // The keyboard's menu key offers Favorites for the row the keyboard is on, as a right click does for the
    // row under the pointer: a real key press, so the menu comes where the window system puts it.
    void the_menu_key_offers_favorites_for_the_current_row() {
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const QList<ChannelPtr> rows = model_records(ui->live_list_view);
        QVERIFY(rows.size() >= 3);
        const bool was_favorite = ui->favorites.contains(marked_key(*rows[2]));
        QVERIFY(give_window_the_keyboard());
        ui->live_list_view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ui->live_list_view, Qt::Key_Home);
        QTest::keyClick(ui->live_list_view, Qt::Key_Down);
        QTest::keyClick(ui->live_list_view, Qt::Key_Down);
        QCOMPARE(ui->live_list_view->currentIndex().row(), 2);
        const QStringList texts = menu_key_picks_first();
        QCOMPARE(texts, QStringList{was_favorite ? QStringLiteral("Remove from Favorites")
                                                 : QStringLiteral("Add to Favorites")});
        QCOMPARE(ui->favorites.contains(marked_key(*rows[2])), !was_favorite);
    }

    // Removing favorites one after another from the keyboard while Favorites is the chosen category: the
    // rebuilt list keeps the keyboard's place (the same row, the last one once the list is shorter), so the
    // next menu key press has a row to act on.
    void the_menu_key_removes_favorites_in_a_row() {
        for (const QString& key : QStringList(ui->favorites.cbegin(), ui->favorites.cend())) {
            for (const ChannelPtr& record : std::as_const(ui->channels))
                if (marked_key(*record) == key) ui->toggle_favorite(record);
        }
        QCOMPARE(ui->favorites.size(), 0);
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const QList<ChannelPtr> movies = model_records(ui->grid_view);
        for (int i = 0; i < 3; ++i) ui->toggle_favorite(movies[i]);
        click_row(ui->cat_list, 0);
        QCOMPARE(model_records(ui->grid_view), movies.first(3));

        QVERIFY(give_window_the_keyboard());
        ui->grid_view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ui->grid_view, Qt::Key_Home);
        QTest::keyClick(ui->grid_view, Qt::Key_Right);
        QCOMPARE(ui->grid_view->currentIndex().row(), 1);
        const QStringList remove{QStringLiteral("Remove from Favorites")};

        QCOMPARE(menu_key_picks_first(), remove);
        QCOMPARE(model_records(ui->grid_view), (QList<ChannelPtr>{movies[0], movies[2]}));
        QCOMPARE(ui->grid_view->currentIndex().row(), 1);  // now the third movie
        QCOMPARE(QApplication::focusWidget(), ui->grid_view);

        QCOMPARE(menu_key_picks_first(), remove);
        QCOMPARE(model_records(ui->grid_view), QList<ChannelPtr>{movies[0]});
        QCOMPARE(ui->grid_view->currentIndex().row(), 0);  // the last row left

        QCOMPARE(menu_key_picks_first(), remove);
        QCOMPARE(model_records(ui->grid_view).size(), 0);
        QVERIFY(!ui->grid_view->currentIndex().isValid());
        QCOMPARE(ui->favorites.size(), 0);
    }
};

QTEST_MAIN(TestUiBrowse)
#include "test_ui_browse.moc"
