// The detail page and the series page against the local provider: texts and their fall-backs, answers that
// arrive for a record no longer open, seasons and episodes, the watched store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QListWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser/detail_rules.h"
#include "browser_fixture.h"
#include "images/image_loader.h"
#include "player/controls_overlay.h"
#include "player/elided_label.h"
#include "player/player.h"

using namespace velto;
using namespace velto::testing;

namespace {

QJsonObject json_object(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

QStringList season_rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// A series answer with the given season keys, each with `per_season` episodes with ids "{key}-{n}".
QByteArray series_body(const QStringList& keys, int per_season, const QString& plot) {
    QJsonObject episodes;
    for (const QString& key : keys) {
        QJsonArray list;
        for (int n = 1; n <= per_season; ++n)
            list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("%1-%2").arg(key).arg(n)},
                                    {QStringLiteral("title"), QStringLiteral("Episode %1 of %2").arg(n).arg(key)},
                                    {QStringLiteral("container_extension"), QStringLiteral("mp4")},
                                    {QStringLiteral("info"), QJsonObject{{QStringLiteral("duration"), "00:42:00"}}}});
        episodes.insert(key, list);
    }
    const QJsonObject info{{QStringLiteral("name"), QStringLiteral("Custom")},
                           {QStringLiteral("plot"), plot},
                           {QStringLiteral("genre"), QStringLiteral("Drama")},
                           {QStringLiteral("rating"), QStringLiteral("8.1")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("info"), info}, {QStringLiteral("episodes"), episodes}})
        .toJson(QJsonDocument::Compact);
}

// The provider's next answer to an action comes `delay_ms` late; later ones at once.
Fault slow_once(int delay_ms) {
    Fault fault;
    fault.kind = Fault::Kind::Slow;
    fault.delay_ms = delay_ms;
    fault.count = 1;
    return fault;
}

// Widgets a person operates or Tab lands on (the player, a scrolled area), each of which a screen reader must
// be able to name; and pictures, which say what they show. Scroll bars belong to their view and say their role.
bool is_control(const QWidget* w) {
    if (qobject_cast<const QScrollBar*>(w) != nullptr) return false;
    const auto* label = qobject_cast<const QLabel*>(w);
    if (label != nullptr && !label->pixmap().isNull() && label->text().isEmpty()) return true;
    return qobject_cast<const QAbstractButton*>(w) != nullptr || qobject_cast<const QAbstractSlider*>(w) != nullptr ||
           qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QAbstractItemView*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr || (w->focusPolicy() & Qt::TabFocus) != 0;
}

// A name with at least one letter: a bare symbol or emoji ("▶", "⏪") does not tell what the control does.
bool has_letter(const QString& name) {
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetter(); });
}

bool says_a_name(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr && has_letter(a->text(QAccessible::Name));
}

QString where(const QWidget* w) {
    QStringList path;
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget())
        path.prepend(QString::fromLatin1(p->metaObject()->className()) +
                     (p->objectName().isEmpty() ? QString() : QLatin1Char('#') + p->objectName()));
    return path.join(QStringLiteral(" > "));
}

// Checks every row of a list as a screen reader sees it: a name, and for a record the record's own name.
// Returns the number of rows seen; adds the unnamed ones to `unnamed`.
int unnamed_rows(QAbstractItemView* view, QStringList& unnamed) {
    if (view->model() == nullptr) return 0;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    const int count = view->model()->rowCount();
    for (int row = 0; row < count; ++row) {
        QAccessibleInterface* item = list != nullptr ? list->child(row) : nullptr;
        const QString name = item != nullptr ? item->text(QAccessible::Name) : QString();
        const auto record = view->model()->index(row, 0).data(Qt::UserRole).value<ChannelPtr>();
        if (!has_letter(name) || (record && name != record->name()))
            unnamed << QStringLiteral("%1 row %2: \"%3\"").arg(where(view)).arg(row).arg(name);
    }
    return count;
}

// Named pipes, and a thread that notices when anything opens one to read: a writer's non-blocking open succeeds
// only while a reader has the pipe open, and it lets a reader that waits in its open go on (to an empty read),
// so a label that opens one does not hang the test.
class PipeWatch {
public:
    explicit PipeWatch(const QStringList& paths) : opened_(paths.size()) {
        for (const QString& path : paths) {
            names_.push_back(QFile::encodeName(path));
            made_ = made_ && ::mkfifo(names_.back().constData(), 0600) == 0;
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                for (std::size_t i = 0; i < names_.size(); ++i) {
                    const int fd = ::open(names_[i].constData(), O_WRONLY | O_NONBLOCK);
                    if (fd < 0) continue;
                    opened_[i] = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~PipeWatch() {
        stop_ = true;
        thread_.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    [[nodiscard]] bool made() const { return made_; }
    // The pipes something opened to read, by file name.
    [[nodiscard]] QStringList opened() const {
        QStringList out;
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (opened_[i]) out << QFileInfo(QFile::decodeName(names_[i])).fileName();
        return out;
    }

private:
    std::vector<QByteArray> names_;
    std::vector<std::atomic<bool>> opened_;
    bool made_ = true;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

class TestUiDetail : public QObject {
    Q_OBJECT

    LocalProvider provider;
    std::unique_ptr<UI> ui;
    ChannelList movies;
    ChannelList series;

    ChannelPtr make_movie(const QString& name, const QString& id, qint64 added, const QString& logo = {}) {
        return std::make_shared<const Channel>(
            name, provider.stream_url(QStringLiteral("movie"), id, "mp4"), QStringLiteral("Test Group"),
            logo.isEmpty() ? std::nullopt : std::optional<QString>(logo), QStringLiteral("movie"), added, id);
    }

    ChannelPtr make_series(const QString& name, const QString& id) {
        const QString stub = QStringLiteral("%1|||user|||pass|||%2").arg(provider.server_url(), id);
        return std::make_shared<const Channel>(name, stub, QStringLiteral("Test Series Group"), std::nullopt,
                                               QStringLiteral("series_stub"), 0, id);
    }

    // Opens a series and waits until its answer has been applied or dropped.
    bool open_series_and_wait(const ChannelPtr& record, LogCapture& log) {
        ui->handle_detail_view(record);
        return QTest::qWaitFor(
            [&] { return log.contains(QStringLiteral("finish_series_load entered for %1.").arg(record->name())); },
            30000);
    }

private slots:
    void initTestCase() {
        prepare_app_paths();
        QVERIFY(QDir::setCurrent(QStringLiteral(VELTO_SOURCE_DIR "/resources")));
        QApplication::setQuitOnLastWindowClosed(false);
        clear_stored_state();
        QVERIFY(
            serve_generated_catalogue(provider, {.live = 10, .movies = 40, .series = 12, .categories_per_section = 4}));
        QVERIFY(open_signed_in_window(ui, provider));
        for (const ChannelPtr& c : ui->channels) {
            if (c->stream_type() == QLatin1String("movie")) movies << c;
            if (c->stream_type() == QLatin1String("series_stub")) series << c;
        }
        QVERIFY(movies.size() == 40 && series.size() == 12);
    }

    void cleanupTestCase() { ui.reset(); }

    void cleanup() {
        provider.clear_faults();
        provider.clear_action_body(QStringLiteral("get_vod_info"));
        provider.clear_action_body(QStringLiteral("get_series_info"));
    }

    // A catalogue movie opened from its category: the record's own texts at once, the server's details
    // once they arrive; the category follows the record. Screenshot of the whole display.
    void movie_from_the_catalogue() {
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        const ChannelPtr movie = movies[3];
        const QJsonObject info =
            json_object(provider.action_body(QStringLiteral("get_vod_info"), detail_value_text(movie->stream_id())))
                .value(QStringLiteral("info"))
                .toObject();
        QVERIFY(!info.isEmpty());

        ui->handle_detail_view(movie);
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QVERIFY(ui->sidebar_frame->isHidden());
        QCOMPARE(ui->current_channel, movie);
        QVERIFY(ui->current_series_id.isEmpty());
        QCOMPARE(ui->detail_title->text(), movie->name());
        QCOMPARE(ui->detail_meta->text(), QStringLiteral("Type: Movie | Group: %1").arg(movie->group()));
        QCOMPARE(ui->current_category, movie->group());
        QCOMPARE(ui->cat_list->currentItem()->data(Qt::UserRole).toString(), movie->group());

        const QString plot = info.value(QStringLiteral("plot")).toString();
        QTRY_COMPARE_WITH_TIMEOUT(ui->detail_plot->text(), plot, 20000);
        QCOMPARE(ui->detail_genre->text(), QStringLiteral("Genre: ") + info.value(QStringLiteral("genre")).toString());
        QCOMPARE(ui->detail_added->text(),
                 QStringLiteral("Date Added: ") + info.value(QStringLiteral("releasedate")).toString());
        QVERIFY2(ui->detail_rating->text().startsWith(QStringLiteral("Rating: ⭐ ")) &&
                     ui->detail_rating->text().endsWith(QStringLiteral("/10")) &&
                     !ui->detail_rating->text().contains(QStringLiteral("N/A")),
                 qPrintable(ui->detail_rating->text()));
        QTRY_VERIFY_WITH_TIMEOUT(!ui->detail_poster->pixmap().isNull(), 20000);
        QCOMPARE(ui->detail_poster->pixmap().size(), QSize(300, 450));

        QTest::qWait(200);
        QGuiApplication::primaryScreen()->grabWindow(0).save(artifact_path(QStringLiteral("detail_page_movie.png")));
    }

    void details_fall_backs_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("added");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("plot");

        const QString epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime().date().toString(Qt::ISODate);
        const QString day =
            QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC).toLocalTime().date().toString(Qt::ISODate);
        QTest::newRow("null rating and plot, added 0")
            << QByteArray(R"({"info":{"rating":null,"plot":null,"genre":"Crime"}})") << qint64(0) << "Rating: ⭐ N/A/10"
            << "Genre: Crime"
            << "Date Added: " + epoch << "No description available.";
        QTest::newRow("release date as delivered, numeric rating")
            << QByteArray(R"({"info":{"rating":6.5,"releasedate":"17 May 1999","plot":"A plot."}})") << qint64(0)
            << "Rating: ⭐ 6.5/10"
            << "Genre: Test Group"
            << "Date Added: 17 May 1999"
            << "A plot.";
        QTest::newRow("empty release date: the added date")
            << QByteArray(R"({"info":{"rating":"7","releasedate":"","genre":null}})") << qint64(1600000000)
            << "Rating: ⭐ 7/10"
            << "Genre: Test Group"
            << "Date Added: " + day << "No description available.";
        QTest::newRow("no details at all (not JSON)")
            << QByteArray("<html>gateway</html>") << qint64(1600000000) << "Rating: ⭐ N/A/10"
            << "Genre: Test Group"
            << "Date Added: " + day << "No description available.";
        QTest::newRow("info is an empty array") << QByteArray(R"({"info":[]})") << qint64(0) << "Rating: ⭐ N/A/10"
                                                << "Genre: Test Group"
                                                << "Date Added: " + epoch << "No description available.";
    }

    void details_fall_backs() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, added);
        QFETCH(QString, rating);
        QFETCH(QString, genre);
        QFETCH(QString, date);
        QFETCH(QString, plot);
        provider.set_action_body(QStringLiteral("get_vod_info"), body);
        const ChannelPtr movie = make_movie(QStringLiteral("Fallback Movie"), QStringLiteral("555"), added);
        ui->handle_detail_view(movie);
        QCOMPARE(ui->detail_rating->text(), QStringLiteral("Rating: Loading..."));
        QCOMPARE(ui->detail_plot->text(), QStringLiteral("Loading description..."));
        QCOMPARE(ui->detail_poster->text(), QStringLiteral("No Image"));
        QTRY_VERIFY_WITH_TIMEOUT(ui->detail_rating->text() != QStringLiteral("Rating: Loading..."), 20000);
        QCOMPARE(ui->detail_rating->text(), rating);
        QCOMPARE(ui->detail_genre->text(), genre);
        QCOMPARE(ui->detail_added->text(), date);
        QCOMPARE(ui->detail_plot->text(), plot);
    }

    // Movie A, then movie B before A's details and poster arrive: only B's are shown, also after A's arrive.
    void late_movie_answers_dropped() {
        LogCapture log;
        const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString logo_a = provider.image_url(QStringLiteral("late-a-%1.png").arg(tag));
        const QString logo_b = provider.image_url(QStringLiteral("late-b-%1.png").arg(tag));
        const ChannelPtr a = make_movie(QStringLiteral("Movie A"), movies[0]->stream_id().toString(), 0, logo_a);
        const ChannelPtr b = make_movie(QStringLiteral("Movie B"), movies[1]->stream_id().toString(), 0, logo_b);
        const QString plot_b =
            json_object(provider.action_body(QStringLiteral("get_vod_info"), movies[1]->stream_id().toString()))
                .value(QStringLiteral("info"))
                .toObject()
                .value(QStringLiteral("plot"))
                .toString();

        const Fault slow = slow_once(1500);
        provider.set_fault(QStringLiteral("get_vod_info"), slow);
        provider.set_fault(QStringLiteral("image"), slow);
        ui->handle_detail_view(a);
        // B's requests only after A's are certainly the ones held back.
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("late-a-")) == 1 &&
                                     provider.request_count(QStringLiteral("vod_id=") + a->stream_id().toString()) >= 1,
                                 10000);
        ui->handle_detail_view(b);

        QTRY_COMPARE_WITH_TIMEOUT(ui->detail_plot->text(), plot_b, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!ui->detail_poster->pixmap().isNull(), 20000);
        const qint64 poster_b = ui->detail_poster->pixmap().cacheKey();
        QVERIFY(ui->image_loader->cache().contains(logo_b));

        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Dropped the details of Movie A")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ui->image_loader->cache().contains(logo_a), 20000);
        QTest::qWait(100);
        QCOMPARE(ui->detail_title->text(), QStringLiteral("Movie B"));
        QCOMPARE(ui->detail_plot->text(), plot_b);
        QCOMPARE(ui->detail_poster->pixmap().cacheKey(), poster_b);
    }

    // Names, plots and genres are the server's text and show as written: markup stays literal, and an image tag
    // reads no file. Taken for rich text, the labels opened the pipes named below on the GUI thread (with
    // /dev/zero the memory grew until the process died); so did the tool tip of a line that is cut.
    void server_text_shows_as_written() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PipeWatch pipes({dir.filePath(QStringLiteral("title")), dir.filePath(QStringLiteral("plot")),
                         dir.filePath(QStringLiteral("tip"))});
        QVERIFY(pipes.made());
        const auto image = [&](const char* pipe) {
            return QStringLiteral("<img src=\"%1\">").arg(dir.filePath(QLatin1String(pipe)));
        };
        const QString title = image("title") + QStringLiteral("<b>Bold</b> Title");
        const QString plot = image("plot") + QStringLiteral(" <i>A</i> plot &amp; more");
        QString genre = image("tip") + QStringLiteral("<u>Drama</u>");
        while (genre.size() < 400) genre += QStringLiteral(", <u>Drama</u>");
        provider.set_action_body(
            QStringLiteral("get_vod_info"),
            QJsonDocument(QJsonObject{{QStringLiteral("info"),
                                       QJsonObject{{QStringLiteral("plot"), plot}, {QStringLiteral("genre"), genre}}}})
                .toJson(QJsonDocument::Compact));

        ui->handle_detail_view(make_movie(title, QStringLiteral("556"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(ui->detail_plot->text(), plot, 20000);
        QCOMPARE(ui->detail_title->text(), title);
        for (QLabel* label : {ui->detail_title, ui->detail_plot}) (void)label->grab();  // laid out and drawn
        QTest::qWait(200);
        QCOMPARE(pipes.opened(), QStringList());
        QCOMPARE(ui->detail_title->textFormat(), Qt::PlainText);
        QCOMPARE(ui->detail_plot->textFormat(), Qt::PlainText);

        // The genre line is cut; its tool tip shows the whole text as written.
        auto* line = qobject_cast<ElidedLabel*>(ui->detail_genre);
        QVERIFY(line != nullptr);
        QCOMPARE(line->text(), QStringLiteral("Genre: ") + genre);
        QVERIFY(line->shown_text() != line->text());
        QHelpEvent hover(QEvent::ToolTip, line->rect().center(), line->mapToGlobal(line->rect().center()));
        QApplication::sendEvent(line, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QTest::qWait(200);
        const QString tip = QToolTip::text();
        QToolTip::hideText();
        QCOMPARE(pipes.opened(), QStringList());
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(Qt::mightBeRichText(tip) ? shown.toPlainText() : tip, line->text());
    }

    void category_follow_and_favorite_button() {
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        for (const QString& kept : {QStringLiteral("Favorites"), QStringLiteral("Recently Viewed")}) {
            ui->current_category = kept;
            ui->handle_detail_view(movies[5]);
            QCOMPARE(ui->current_category, kept);
        }
        ui->current_category = QStringLiteral("All");
        ui->handle_detail_view(movies[5]);
        QCOMPARE(ui->current_category, movies[5]->group());

        const QString key = mask_credentials(movies[5]->url());
        const bool before = ui->favorites.contains(key);
        const QString first_text = ui->detail_fav_btn->text();
        QCOMPARE(first_text, before ? QStringLiteral("★ REMOVE FAVORITE") : QStringLiteral("☆ ADD TO FAVORITE"));
        QTest::mouseClick(ui->detail_fav_btn, Qt::LeftButton);
        QCOMPARE(ui->favorites.contains(key), !before);
        QCOMPARE(stored_settings().value(QStringLiteral("favorites")).toStringList().contains(key), !before);
        QCOMPARE(ui->detail_fav_btn->text(),
                 before ? QStringLiteral("☆ ADD TO FAVORITE") : QStringLiteral("★ REMOVE FAVORITE"));
        QVERIFY(!ui->detail_fav_btn->accessibleName().isEmpty());
        // Reopening shows the stored state.
        ui->handle_detail_view(movies[5]);
        QCOMPARE(ui->detail_fav_btn->text() == first_text, false);
        QTest::mouseClick(ui->detail_fav_btn, Qt::LeftButton);
        QCOMPARE(ui->detail_fav_btn->text(), first_text);
        QCOMPARE(ui->favorites.contains(key), before);
    }

    // Seasons in number order with a no-digit name first, the first one selected with its episodes at once,
    // the series' own information on the detail page; PLAY NOW then shows the series page.
    void series_seasons_and_episodes() {
        LogCapture log;
        provider.set_action_body(
            QStringLiteral("get_series_info"),
            series_body({QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("Extras"), QStringLiteral("1")}, 4,
                        QStringLiteral("The series plot.")));
        ui->switch_main_tab(QStringLiteral("series"), ui->btn_series);
        const ChannelPtr show = series[2];
        ui->handle_detail_view(show);
        QCOMPARE(ui->detail_meta->text(), QStringLiteral("Type: Series_stub | Group: %1").arg(show->group()));
        QCOMPARE(ui->current_series_id, detail_value_text(show->stream_id()));
        QVERIFY(ui->current_series_data.isEmpty());
        QVERIFY(log.contains(QStringLiteral("DEBUG: Triggering series info fetch for %1").arg(show->name())));

        QTRY_COMPARE_WITH_TIMEOUT(ui->season_list->count(), 4, 20000);
        QCOMPARE(season_rows(ui->season_list), (QStringList{QStringLiteral("Season Extras"), QStringLiteral("Season 1"),
                                                            QStringLiteral("Season 2"), QStringLiteral("Season 10")}));
        QCOMPARE(ui->season_list->currentRow(), 0);
        QCOMPARE(ui->series_title_lbl->text(), show->name());
        const QList<ChannelPtr> shown = model_records(ui->episode_view);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0]->name(), QStringLiteral("Episode 1 of Extras"));
        QCOMPARE(ui->episode_view->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Episode 1 of Extras"));
        QCOMPARE(ui->detail_plot->text(), QStringLiteral("The series plot."));
        QCOMPARE(ui->detail_genre->text(), QStringLiteral("Genre: Drama"));
        QCOMPARE(ui->detail_rating->text(), QStringLiteral("Rating: ⭐ 8.1/10"));
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);  // the series page is not shown by itself

        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->series_page);
        QVERIFY(ui->sidebar_frame->isHidden());
        QVERIFY(!ui->vod_player->current_url.has_value() ||
                ui->vod_player->media_player->playbackState() != QMediaPlayer::PlayingState);

        // Another season by a click.
        QListWidgetItem* season_10 = ui->season_list->item(3);
        QTest::mouseClick(ui->season_list->viewport(), Qt::LeftButton, {},
                          ui->season_list->visualItemRect(season_10).center());
        QCOMPARE(model_records(ui->episode_view).first()->stream_id().toString(), QStringLiteral("10-1"));
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(artifact_path(QStringLiteral("series_page.png")));

        // Back leads to the detail page, which shows the navigation bar again.
        QTest::mouseClick(ui->series_back_btn, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QVERIFY(ui->nav_frame->isVisible());
    }

    void series_without_episodes_warns() {
        const QList<QByteArray> bodies{R"({"info":{"plot":"Nothing yet."},"episodes":[]})",
                                       R"({"info":{},"episodes":{"1":[],"2":"soon"}})", "[]", "not json"};
        for (const QByteArray& body : bodies) {
            LogCapture log;
            ModalCatcher catcher;
            provider.set_action_body(QStringLiteral("get_series_info"), body);
            QVERIFY(open_series_and_wait(series[4], log));
            const bool has_empty_season = body.contains("\"1\":[]");
            if (has_empty_season) {
                // A season that exists but holds nothing is listed; its episode list is empty.
                QCOMPARE(ui->season_list->count(), 1);
                QCOMPARE(model_records(ui->episode_view).size(), 0);
                continue;
            }
            QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, 10000);
            QCOMPARE(catcher.seen[0].title, QStringLiteral("Warning"));
            QCOMPARE(catcher.seen[0].text, QStringLiteral("No episodes found for this series."));
            QCOMPARE(ui->season_list->count(), 0);
            QVERIFY(ui->current_series_data.isEmpty());
            QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
            QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
            QVERIFY(find_toast(*ui, QStringLiteral("Still loading episodes, please wait...")) != nullptr);
        }
    }

    // An answer that names more seasons than any series has lists max_series_seasons of them, not a row for
    // each season the server names; the first is selected as usual.
    void seasons_beyond_the_cap_are_not_listed() {
        LogCapture log;
        QByteArray episodes;
        for (qsizetype key = 1; key <= max_series_seasons + 500; ++key)
            episodes += '"' + QByteArray::number(key) + "\":[],";
        episodes.chop(1);
        provider.set_action_body(QStringLiteral("get_series_info"), "{\"info\":{},\"episodes\":{" + episodes + "}}");
        QVERIFY(open_series_and_wait(series[6], log));
        QCOMPARE(ui->season_list->count(), max_series_seasons);
        QCOMPARE(ui->season_list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("Season 1"));
        QCOMPARE(ui->season_list->item(ui->season_list->count() - 1)->data(Qt::UserRole).toString(),
                 QStringLiteral("Season %1").arg(max_series_seasons));
        QCOMPARE(ui->season_list->currentRow(), 0);
        QVERIFY2(log.has_line(QStringLiteral("Error fetching Series Info: more than %1 seasons; the rest is not read")
                                  .arg(max_series_seasons)),
                 qPrintable(log.lines().mid(0, 20).join('\n')));
    }

    // A catalogue entry without "series_id" still asks for its seasons (with an empty id), and the answer
    // for it is the open series' answer: nothing to list, said as for any series without episodes.
    void series_without_an_id_warns() {
        LogCapture log;
        ModalCatcher catcher;
        provider.set_action_body(QStringLiteral("get_series_info"), R"({"info":{},"episodes":[]})");
        const int before = provider.request_count(QStringLiteral("get_series_info"));
        const QString server = series[0]->url().section(QStringLiteral("|||"), 0, 0);
        const auto no_id = std::make_shared<const Channel>(QStringLiteral("No Id Show"),
                                                           server + QStringLiteral("|||u|||p|||"), QStringLiteral("G"),
                                                           std::nullopt, QStringLiteral("series_stub"), 0, QString());
        QVERIFY(open_series_and_wait(no_id, log));
        QCOMPARE(provider.request_count(QStringLiteral("get_series_info")), before + 1);
        QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, 10000);
        QCOMPARE(catcher.seen[0].text, QStringLiteral("No episodes found for this series."));
        QCOMPARE(ui->series_title_lbl->text(), QStringLiteral("No Id Show"));
        QVERIFY(!log.contains(QStringLiteral("Dropped the seasons")));
    }

    // Series A, then series B before A's seasons arrive: A's late answer fills nothing.
    void late_series_answer_dropped() {
        LogCapture log;
        ModalCatcher catcher;
        const Fault slow = slow_once(1500);
        provider.set_fault(QStringLiteral("get_series_info"), slow);
        const ChannelPtr a = series[6];
        const ChannelPtr b = series[7];
        const int seasons_b =
            json_object(provider.action_body(QStringLiteral("get_series_info"), detail_value_text(b->stream_id())))
                .value(QStringLiteral("episodes"))
                .toObject()
                .size();
        QVERIFY(seasons_b > 0);
        ui->handle_detail_view(a);
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("series_id=") + a->stream_id().toString()) >= 1,
                                 10000);
        // Until B's seasons arrive the play button only asks to wait.
        ui->handle_detail_view(b);
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);

        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("finish_series_load entered for %1.").arg(b->name())),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("DEBUG: Dropped the seasons of %1").arg(a->name())),
                                 20000);
        QCOMPARE(ui->series_title_lbl->text(), b->name());
        QCOMPARE(ui->current_series_data.size(), seasons_b);
        QCOMPARE(ui->detail_title->text(), b->name());
        QCOMPARE(catcher.seen.size(), 0);

        // A series answer that arrives after a movie was opened is dropped as well.
        provider.set_fault(QStringLiteral("get_series_info"), slow);
        ui->handle_detail_view(a);
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("series_id=") + a->stream_id().toString()) >= 2,
                                 10000);
        ui->handle_detail_view(movies[2]);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("DEBUG: Dropped the seasons of %1").arg(a->name())), 2,
                                  20000);
        QVERIFY(ui->current_series_data.isEmpty());
        QCOMPARE(ui->series_title_lbl->text(), b->name());
    }

    // The same series opened twice on a slow server: the first opening's answer comes last and is dropped; it
    // would replace the seasons and episodes of the second (new records: the player's Next would lose its row),
    // and a failure would empty them. So is a movie's: its late details would replace the newer ones.
    void an_earlier_opening_of_the_same_record_is_dropped() {
        LogCapture log;
        ModalCatcher catcher;
        const Fault slow = slow_once(2000);
        provider.set_fault(QStringLiteral("get_series_info"), slow);
        const ChannelPtr show = series[8];
        const QString asked = QStringLiteral("series_id=") + show->stream_id().toString();
        const int before = provider.request_count(asked);
        ui->handle_detail_view(show);
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(asked) == before + 1, 10000);
        ui->stop_and_back();
        QVERIFY(open_series_and_wait(show, log));
        QCOMPARE(provider.request_count(asked), before + 2);
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->series_page);
        const QList<ChannelPtr> episodes = model_records(ui->episode_view);
        QVERIFY(!episodes.isEmpty());
        const SeasonList seasons = ui->current_series_data;

        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("DEBUG: Dropped the seasons of %1").arg(show->name())),
                                 20000);
        QCOMPARE(log.count(QStringLiteral("finish_series_load entered for %1.").arg(show->name())), 2);
        QCOMPARE(model_records(ui->episode_view), episodes);
        QCOMPARE(ui->current_series_data.size(), seasons.size());
        QCOMPARE(catcher.seen.size(), 0);

        // A movie: the first opening's details arrive last and change nothing.
        ui->stop_and_back();
        ui->stop_and_back();
        provider.set_action_body(QStringLiteral("get_vod_info"), R"({"info":{"plot":"Old plot."}})");
        provider.set_fault(QStringLiteral("get_vod_info"), slow);
        const int details_before = provider.request_count(QStringLiteral("get_vod_info"));
        ui->handle_detail_view(movies[5]);
        QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("get_vod_info")) == details_before + 1, 10000);
        ui->stop_and_back();
        provider.set_action_body(QStringLiteral("get_vod_info"), R"({"info":{"plot":"New plot."}})");
        ui->handle_detail_view(movies[5]);
        QTRY_COMPARE_WITH_TIMEOUT(ui->detail_plot->text(), QStringLiteral("New plot."), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(QStringLiteral("DEBUG: Dropped the details of %1").arg(movies[5]->name())), 20000);
        QCOMPARE(ui->detail_plot->text(), QStringLiteral("New plot."));
    }

    // A series whose id the server writes in another form than a plain whole number, or an account whose
    // password holds bars (the entry keeps it as typed, beside "|||"), still lists its episodes. Each row signs
    // in a window of its own to the provider with that password.
    void series_ids_and_passwords_of_any_form_load_episodes_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("series_id");  // as the JSON of "get_series" writes it
        QTest::newRow("plain") << "pass"
                               << "42";
        QTest::newRow("fraction written") << "pass"
                                          << "7.0";
        QTest::newRow("exponent") << "pass"
                                  << "1E3";
        QTest::newRow("negative zero") << "pass"
                                       << "-0";
        QTest::newRow("beyond 64 bits") << "pass"
                                        << "12345678901234567890";
        QTest::newRow("text") << "pass"
                              << "\"s-42\"";
        QTest::newRow("password ending in a bar") << "pa|"
                                                  << "42";
        QTest::newRow("password ending in two bars") << "pa||"
                                                     << "42";
        QTest::newRow("password holding bars") << "p|||a"
                                               << "42";
        QTest::newRow("both") << "p|a||"
                              << "7.0";
    }

    void series_ids_and_passwords_of_any_form_load_episodes() {
        QFETCH(QString, password);
        QFETCH(QString, series_id);
        const auto restore = qScopeGuard([this] {
            provider.set_credentials(QStringLiteral("user"), QStringLiteral("pass"));
            provider.clear_action_body(QStringLiteral("get_series"));
        });
        provider.set_credentials(QStringLiteral("user"), password);
        provider.set_action_body(
            QStringLiteral("get_series"),
            QStringLiteral(R"([{"name":"Odd Show","series_id":%1,"category_id":"1"}])").arg(series_id).toUtf8());
        provider.set_action_body(QStringLiteral("get_series_info"),
                                 series_body({QStringLiteral("1"), QStringLiteral("2")}, 2, QStringLiteral("Odd.")));

        std::unique_ptr<UI> window = std::make_unique<UI>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        fill_login(*window, provider.server_url(), QStringLiteral("user"), password);
        QVERIFY(press_login_and_wait(*window) && on_home_page(*window));
        ChannelPtr show;
        for (const ChannelPtr& c : window->channels)
            if (c->stream_type() == QLatin1String("series_stub")) show = c;
        QVERIFY(show);
        QCOMPARE(show->name(), QStringLiteral("Odd Show"));

        LogCapture log;
        ModalCatcher catcher;
        const QString asked = QStringLiteral("&series_id=") + QString(series_id).remove(QLatin1Char('"'));
        const int before = provider.request_count(asked);
        window->handle_detail_view(show);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("finish_series_load entered for Odd Show.")), 20000);
        QCOMPARE(provider.request_count(asked), before + 1);
        QVERIFY2(!log.contains(QStringLiteral("Dropped the seasons")), qPrintable(log.lines().join(QLatin1Char('\n'))));
        QCOMPARE(window->current_series_data.size(), 2);
        QCOMPARE(window->season_list->count(), 2);
        QCOMPARE(model_records(window->episode_view).size(), 2);
        QCOMPARE(window->detail_plot->text(), QStringLiteral("Odd."));
        QTest::mouseClick(window->detail_play_btn, Qt::LeftButton);
        QCOMPARE(window->content_stack->currentWidget(), window->series_page);
        QCOMPARE(catcher.seen.size(), 0);
    }

    void series_stub_without_four_fields_fetches_nothing() {
        const int before = provider.request_count(QStringLiteral("get_series_info"));
        const auto broken =
            std::make_shared<const Channel>(QStringLiteral("Broken"), QStringLiteral("http://h|||u|||9"),
                                            QStringLiteral("G"), std::nullopt, QStringLiteral("series_stub"), 0, 9);
        ui->handle_detail_view(broken);
        QTest::qWait(500);
        QCOMPARE(provider.request_count(QStringLiteral("get_series_info")), before);
        QCOMPARE(ui->detail_plot->text(), QStringLiteral("Loading description..."));
        QCOMPARE(ui->current_series_id, QStringLiteral("9"));
    }

    // Enter on a list row opens what a click on it opens, so people who browse with the keyboard or a
    // screen reader reach every item: a category, a poster, a search result, a season, an episode, a channel.
    void the_keyboard_opens_what_a_click_opens() {
        const auto enter_on = [](QAbstractItemView* view, int downs, Qt::Key step = Qt::Key_Down) {
            view->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view, Qt::Key_Home);
            for (int i = 0; i < downs; ++i) QTest::keyClick(view, step);
            QTest::keyClick(view, Qt::Key_Return);
        };

        // A category, then the second poster of it.
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        enter_on(ui->cat_list, 3);  // below Favorites, Recently Viewed and All: the first group
        const QString group = ui->cat_list->item(3)->data(Qt::UserRole).toString();
        QCOMPARE(ui->current_category, group);
        const QList<ChannelPtr> posters = model_records(ui->grid_view);
        QVERIFY(posters.size() >= 2);
        for (const ChannelPtr& poster : posters) QCOMPARE(poster->group(), group);
        enter_on(ui->grid_view, 1, Qt::Key_Right);
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QCOMPARE(ui->current_channel, posters[1]);
        QCOMPARE(ui->focusWidget(), ui->detail_play_btn);  // the keyboard is where the person goes on

        // A movie among the home page's search results.
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        ui->search_input->setText(movies[5]->name());
        QCOMPARE(ui->content_stack->currentWidget(), ui->search_results_page);
        QListView* strip = nullptr;
        for (QListView* view : ui->search_results_page->findChildren<QListView*>()) {
            if (view->model() != nullptr && model_records(view).contains(movies[5])) strip = view;
        }
        QVERIFY(strip != nullptr);
        enter_on(strip, int(model_records(strip).indexOf(movies[5])), Qt::Key_Right);
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QCOMPARE(ui->current_channel, movies[5]);
        ui->search_input->clear();

        // A season, then its second episode, which plays.
        LogCapture log;
        provider.set_action_body(QStringLiteral("get_series_info"),
                                 series_body({QStringLiteral("1"), QStringLiteral("2")}, 3, QStringLiteral("Plot.")));
        ui->switch_main_tab(QStringLiteral("series"), ui->btn_series);
        QVERIFY(open_series_and_wait(series[4], log));
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->series_page);
        QCOMPARE(ui->focusWidget(), ui->episode_view);  // the keyboard lands on the episodes, not on Back
        QCOMPARE(ui->season_list->count(), 2);
        enter_on(ui->season_list, 1);
        const QList<ChannelPtr> episodes = model_records(ui->episode_view);
        QCOMPARE(episodes.size(), 3);
        QCOMPARE(episodes.first()->name(), QStringLiteral("Episode 1 of 2"));
        enter_on(ui->episode_view, 1);
        QCOMPARE(ui->content_stack->currentWidget(), ui->vod_player_page);
        QCOMPARE(ui->current_channel, episodes[1]);
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(episodes[1]->url()));
        while (ui->content_stack->currentWidget() == ui->vod_player_page) ui->stop_and_back();
        QCOMPARE(ui->content_stack->currentWidget(), ui->series_page);
        QCOMPARE(ui->focusWidget(), ui->episode_view);

        // A live channel, which plays on the live page.
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        const QList<ChannelPtr> channels = model_records(ui->live_list_view);
        QVERIFY(channels.size() >= 3);
        enter_on(ui->live_list_view, 2);
        QCOMPARE(ui->current_channel, channels[2]);
        QCOMPARE(ui->live_player->current_url, std::optional<QString>(channels[2]->url()));
        ui->live_player->stop();

        // Keys with a modifier are other commands, not an opening.
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        ui->grid_view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ui->grid_view, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(ui->content_stack->currentWidget(), ui->grid_page);
    }

    // What a screen reader says for every control and every list row of the pages that show records, each
    // page filled: the detail page, the series page with its episodes, the live page with its channels and
    // the players' controls, the search results with their strips. Lists every control or row it finds
    // without a name, so one run shows them all.
    void screen_readers_name_every_control_and_row() {
        LogCapture log;
        QVERIFY(open_series_and_wait(series[3], log));
        QVERIFY(ui->episode_view->model() != nullptr && ui->episode_view->model()->rowCount() > 0);
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        QVERIFY(ui->live_list_view->model() != nullptr && ui->live_list_view->model()->rowCount() > 0);
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        ui->search_input->setText(QStringLiteral(" "));  // every generated name has a space
        QCOMPARE(ui->content_stack->currentWidget(), ui->search_results_page);
        QCoreApplication::processEvents();

        QStringList unnamed;
        int controls = 0;
        int rows = 0;
        const QList<QWidget*> roots{ui->detail_page,
                                    ui->series_page,
                                    ui->live_page,
                                    ui->vod_player_page,
                                    ui->search_results_page,
                                    ui->home_page,
                                    ui->login_page,
                                    ui->nav_frame,
                                    ui->cat_list,
                                    ui->live_player->overlay.get(),
                                    ui->vod_player->overlay.get()};
        for (QWidget* root : roots)
            for (QWidget* w : root->findChildren<QWidget*>()) {
                if (!is_control(w)) continue;
                ++controls;
                if (!says_a_name(w)) unnamed << where(w);
                if (auto* view = qobject_cast<QAbstractItemView*>(w)) rows += unnamed_rows(view, unnamed);
            }
        rows += unnamed_rows(ui->cat_list, unnamed);
        if (!says_a_name(ui->detail_poster)) unnamed << where(ui->detail_poster);  // an image, named
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));
        // The player that holds the keyboard says its keys: they are the only way to its floating controls.
        QAccessibleInterface* player = QAccessible::queryAccessibleInterface(ui->vod_player);
        QCOMPARE(player->text(QAccessible::Name), QStringLiteral("Video player"));
        QVERIFY(player->text(QAccessible::Description).contains(QStringLiteral("S: subtitles")));
        // The walk saw the pages filled: buttons, sliders, lists and their rows.
        QVERIFY2(controls > 25, qPrintable(QString::number(controls)));
        QVERIFY2(rows > 20, qPrintable(QString::number(rows)));

        // Category rows are said without their decorating emoji; the highlighted section is said as current.
        ui->search_input->clear();
        QTest::mouseClick(ui->btn_movies, Qt::LeftButton);
        // (Read from the rows: with no screen reader attached, Qt does not renew its cached row interfaces when
        // the list is refilled.)
        const auto spoken = [this](int row) {
            return ui->cat_list->item(row)->data(Qt::AccessibleTextRole).toString();
        };
        QVERIFY(ui->cat_list->count() > 3);
        QCOMPARE(spoken(0), ui->cat_list->item(0)->text().section(' ', 1));
        QVERIFY(spoken(0).startsWith(QStringLiteral("Favorites (")));
        QCOMPARE(spoken(1), ui->cat_list->item(1)->text().section(' ', 1));
        QVERIFY(spoken(1).startsWith(QStringLiteral("Recently Viewed (")));
        QCOMPARE(spoken(3), ui->cat_list->item(3)->text());
        for (QPushButton* section : {ui->btn_home, ui->btn_live, ui->btn_movies, ui->btn_series}) {
            const QString said = QAccessible::queryAccessibleInterface(section)->text(QAccessible::Description);
            QCOMPARE(said, section == ui->btn_movies ? QStringLiteral("Current section") : QString());
        }
    }
};

QTEST_MAIN(TestUiDetail)
#include "test_ui_detail.moc"
