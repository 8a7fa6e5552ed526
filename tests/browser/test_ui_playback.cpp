// Launching playback from the pages, the resume question, Back, next and previous, and the positions kept
// on the way out; real playback of what the local provider serves.
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "browser/detail_rules.h"
#include "browser_fixture.h"
#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/resume_dialog.h"
#include "player/resume_store.h"
#include "screen_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

const QString kActiveStyle =
    QStringLiteral("background-color: #E2B22D; color: #000; font-weight: bold; border-radius: 20px; padding: 0 20px;");

bool playing(const Player* player) { return player->media_player->playbackState() == QMediaPlayer::PlayingState; }

// Waits until the player plays past `ms` of its media.
bool wait_position(const Player* player, qint64 ms, int timeout = 30000) {
    return QTest::qWaitFor([&] { return playing(player) && player->media_player->position() > ms; }, timeout);
}

qint64 saved(const QString& key) { return resume_position_from_file(RESUME_FILE(), key); }

// Answers the resume question with yes or no and records that it was asked.
struct ResumeAnswer {
    bool yes = false;
    int asked = 0;
    QString question;
    ModalCatcher catcher{[this](QWidget* modal) {
        auto* dialog = qobject_cast<ResumeDialog*>(modal);
        if (dialog == nullptr) return true;
        ++asked;
        question = dialog->question_lbl->text();
        QTest::mouseClick(yes ? dialog->yes_btn.data() : dialog->no_btn.data(), Qt::LeftButton);
        return false;
    }};
};

QByteArray episodes_body() {
    QJsonArray list;
    for (int n = 1; n <= 3; ++n)
        list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("ep%1").arg(n)},
                                {QStringLiteral("title"), QStringLiteral("Episode %1").arg(n)},
                                {QStringLiteral("container_extension"), QStringLiteral("mp4")}});
    const QJsonObject body{{QStringLiteral("info"), QJsonObject{{QStringLiteral("plot"), QStringLiteral("Plot.")}}},
                           {QStringLiteral("episodes"), QJsonObject{{QStringLiteral("1"), list}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace

class TestUiPlayback : public QObject {
    Q_OBJECT

    LocalProvider provider;
    std::unique_ptr<UI> ui;
    ChannelList movies;
    ChannelList series;
    ChannelPtr long_movie;  // served from a 45 s file, long enough for positions that are kept

    // A movie's detail page, then PLAY NOW.
    void play_from_details(const ChannelPtr& movie) {
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        ui->handle_detail_view(movie);
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
    }

    void back_to_list() {
        while (ui->content_stack->currentWidget() != ui->grid_page &&
               ui->content_stack->currentWidget() != ui->home_page &&
               ui->content_stack->currentWidget() != ui->live_page)
            ui->stop_and_back();
    }

    // Stands in for the window manager the headless display lacks: a full-screen window covers the screen.
    void cover_screen_if_full_screen() {
        if (ui->windowState().testFlag(Qt::WindowFullScreen)) ui->setGeometry(ui->screen()->geometry());
    }

    // The live page as the screen shows it: the channel's picture, and its name readable in the strip under it.
    void check_live_page_on_screen(const QString& name) {
        const int hide_delay = ui->live_player->hide_delay();
        ui->live_player->set_hide_delay_for_testing(500);
        // The pointer rests on the picture, so the controls go, as when a person watches; on a loaded machine
        // they may stay up, and the count below leaves out the panel they would cover.
        const QRect picture = picture_rect(ui->live_player->video_widget);
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(picture.center().x()),
                         QString::number(picture.center().y())}));
        (void)QTest::qWaitFor([&] { return ui->live_player->overlay->bottom_frame->isHidden(); }, 8000);
        QTest::qWait(300);
        const QImage shown = capture_screen();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.save(artifact_path(QStringLiteral("live_page_playing.png"))));
        const QRect above_panel = picture.adjusted(0, 0, 0, -200);
        QVERIFY2(saturated_pixels(shown, above_panel) > 1000,
                 qPrintable(QString::number(saturated_pixels(shown, above_panel))));
        QTest::qWait(700);
        QVERIFY(changed_pixels(shown, capture_screen(), above_panel) > 100);

        // White letters on the strip's black: as many light pixels as the name's own drawing has.
        const QRect strip = screen_rect_of(ui->live_player_info);
        int light = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x) light += shown.pixelColor(x, y).value() > 200 ? 1 : 0;
        QImage text(strip.size(), QImage::Format_RGB32);
        text.fill(Qt::black);
        {
            QPainter painter(&text);
            painter.setPen(Qt::white);
            painter.setFont(ui->live_player_info->font());
            painter.drawText(text.rect().adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        }
        int drawn = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x) drawn += QColor(text.pixel(x, y)).value() > 200 ? 1 : 0;
        QVERIFY2(light > drawn / 2, qPrintable(QStringLiteral("%1 light of %2").arg(light).arg(drawn)));
        ui->live_player->set_hide_delay_for_testing(hide_delay);
    }

    // The full-screen player as the screen shows it: the moving picture with the controls over it.
    void check_full_screen_picture() {
        Player* p = ui->vod_player;
        ControlsOverlay* o = p->overlay.get();
        const int hide_delay = p->hide_delay();
        p->set_hide_delay_for_testing(60000);
        // The controls show for the active window only, and on a movement of the pointer over the picture.
        ui->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), ui.get());
        const QRect picture = picture_rect(p->video_widget);
        for (const QPoint& at : {picture.center() + QPoint(40, 40), picture.center()})
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        QTRY_VERIFY_WITH_TIMEOUT(o->isVisible() && o->bottom_frame->isVisible() && o->top_bar_frame->isVisible(),
                                 10000);
        QTest::qWait(500);
        const QImage shown = capture_screen();
        QVERIFY(!shown.isNull());
        QVERIFY(shown.save(artifact_path(QStringLiteral("player_full_screen.png"))));
        QCOMPARE(screen_rect_of(ui.get()), ui->screen()->geometry());

        // The test pattern between the top bar and the bottom panel, the panel's buttons drawn over it.
        const int top = screen_rect_of(o->top_bar_frame).bottom() + 10;
        const int bottom = screen_rect_of(o->bottom_frame).top() - 10;
        const QRect between(picture.x() + 90, top, picture.width() - 180, bottom - top);
        QVERIFY2(saturated_pixels(shown, between) > 200, qPrintable(QString::number(saturated_pixels(shown, between))));
        QVERIFY(black_share(shown, screen_rect_of(o->buttons_container)) > 0.5);
        // And it moves.
        QTest::qWait(700);
        QVERIFY(changed_pixels(shown, capture_screen(), between) > 100);
        p->set_hide_delay_for_testing(hide_delay);
    }

private slots:
    void initTestCase() {
        prepare_app_paths();
        QVERIFY(QDir::setCurrent(QStringLiteral(VELTO_SOURCE_DIR "/resources")));
        QApplication::setQuitOnLastWindowClosed(false);
        clear_stored_state();
        QFile::remove(RESUME_FILE());
        QVERIFY(
            serve_generated_catalogue(provider, {.live = 6, .movies = 12, .series = 3, .categories_per_section = 2}));
        QVERIFY(open_signed_in_window(ui, provider));
        for (const ChannelPtr& c : ui->channels) {
            if (c->stream_type() == QLatin1String("movie")) movies << c;
            if (c->stream_type() == QLatin1String("series_stub")) series << c;
        }
        QCOMPARE(movies.size(), 12);
        long_movie = movies[0];
        provider.set_stream_file(detail_value_text(long_movie->stream_id()),
                                 LocalProvider::media_dir() + QStringLiteral("/long.mp4"));
    }

    void cleanupTestCase() { ui.reset(); }

    void cleanup() {
        if (ui->top_stack->currentWidget() == ui->main_app_container) back_to_list();
        ui->stop_all_players();
    }

    // The question comes above 30,000 ms only; yes resumes there, no starts over and keeps the saved
    // position. Back leads to the detail page and the progress data follows at once.
    void resume_question_data() {
        QTest::addColumn<qint64>("saved_ms");
        QTest::addColumn<bool>("answer_yes");
        QTest::addColumn<bool>("asked");
        QTest::newRow("30000: no question") << qint64(30000) << true << false;
        QTest::newRow("30001, no: from the start") << qint64(30001) << false << true;
        QTest::newRow("30001, yes: resumed") << qint64(30001) << true << true;
    }

    void resume_question() {
        QFETCH(qint64, saved_ms);
        QFETCH(bool, answer_yes);
        QFETCH(bool, asked);
        const QString key = stream_key(*long_movie);
        QCOMPARE(key, detail_value_text(long_movie->stream_id()));
        QVERIFY(store_resume_position(RESUME_FILE(), key, saved_ms, 45000));

        ResumeAnswer answer;
        answer.yes = answer_yes;
        play_from_details(long_movie);
        QCOMPARE(answer.asked, asked ? 1 : 0);
        if (asked) QCOMPARE(answer.question, QStringLiteral("Resume playback from last position?\n00:30"));
        QCOMPARE(ui->content_stack->currentWidget(), ui->vod_player_page);
        QVERIFY(ui->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(ui->nav_frame->isHidden() && ui->sidebar_frame->isHidden());
        QVERIFY(!ui->launched_from_file && !ui->launched_from_series);
        QCOMPARE(ui->vod_player->current_unique_id, std::optional<QString>(key));
        QCOMPARE(ui->recently_viewed.value(0), mask_credentials(long_movie->url()));
        QCOMPARE(stored_settings().value(QStringLiteral("recently_viewed")).toStringList().value(0),
                 mask_credentials(long_movie->url()));

        QVERIFY(wait_position(ui->vod_player, 1000));
        const bool resumed = answer_yes && asked;
        if (resumed) {
            QTRY_VERIFY_WITH_TIMEOUT(ui->vod_player->media_player->position() >= 30000, 20000);
            cover_screen_if_full_screen();
            check_full_screen_picture();
            if (QTest::currentTestFailed()) return;
        } else {
            QVERIFY(ui->vod_player->media_player->position() < 10000);
        }

        // Back: detail page without the navigation bar; the saved position is what the player left.
        emit ui->vod_player->back_requested();
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QVERIFY(!ui->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(ui->nav_frame->isHidden());
        QVERIFY(!playing(ui->vod_player));
        if (resumed) {
            QVERIFY(saved(key) >= 30000 && saved(key) != saved_ms);
            QVERIFY(ui->resume_data.value(key).toObject().value(QStringLiteral("pos")).toInteger() >= 30000);
        } else {
            QCOMPARE(saved(key), saved_ms);
        }
        // The next Back, from the detail page, brings the navigation bar back with the grid.
        ui->stop_and_back();
        QCOMPARE(ui->content_stack->currentWidget(), ui->grid_page);
        // The movie's row says how far it was played, as its bar shows (the position this play saved).
        if (!resumed) return;
        const QList<ChannelPtr> shown = model_records(ui->grid_view);
        const qsizetype row = shown.indexOf(long_movie);
        QVERIFY(row >= 0);
        const QString said = ui->grid_view->model()->index(int(row), 0).data(Qt::AccessibleDescriptionRole).toString();
        QVERIFY2(
            said.startsWith(long_movie->group() + QStringLiteral(", ")) && said.endsWith(QStringLiteral("% played")),
            qPrintable(said));
        QVERIFY(ui->nav_frame->isVisible() && ui->sidebar_frame->isVisible());
    }

    // A reload that ends while the resume question is open shows the catalogue and stops the players; the
    // answer then starts nothing (it used to play on the hidden player page, sound behind the grid).
    void a_reload_that_ends_during_the_resume_question_plays_nothing() {
        const QString key = stream_key(*long_movie);
        QVERIFY(store_resume_position(RESUME_FILE(), key, 40000, 45000));
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        ui->handle_detail_view(long_movie);
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        slow.delay_ms = 1500;
        provider.set_fault(QStringLiteral("get_series"), slow);
        const QStringList recent_before = ui->recently_viewed;
        LogCapture log;
        ui->handle_reload();

        bool grid_shown_while_asked = false;
        ModalCatcher answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<ResumeDialog*>(modal);
            if (dialog == nullptr) return true;
            // The reload ends while the question waits for its answer.
            grid_shown_while_asked =
                QTest::qWaitFor([&] { return ui->content_stack->currentWidget() == ui->grid_page; }, 20000);
            QTest::mouseClick(dialog->yes_btn.data(), Qt::LeftButton);
            return false;
        });
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        provider.clear_faults();
        QVERIFY(grid_shown_while_asked);
        QCOMPARE(ui->content_stack->currentWidget(), ui->grid_page);
        QVERIFY(!ui->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(ui->nav_frame->isVisible());
        QTest::qWait(1500);
        QVERIFY(!playing(ui->vod_player));
        QVERIFY(!log.contains(QStringLiteral("DEBUG: Playing ")));
        QVERIFY(log.contains(QStringLiteral("not started: the window moved on while the resume question was open")));
        QCOMPARE(ui->recently_viewed, recent_before);
    }

    // A reload that ends while a player fills the screen re-selects the section, which stops the player: the
    // window leaves full screen with it, the movie list and the live page coming back whole.
    void a_reload_that_ends_during_full_screen_playback_leaves_full_screen_data() {
        QTest::addColumn<bool>("live");
        QTest::newRow("movie") << false;
        QTest::newRow("live channel") << true;
    }
    void a_reload_that_ends_during_full_screen_playback_leaves_full_screen() {
        QFETCH(bool, live);
        ResumeAnswer answer;  // an earlier case may have left a position to resume
        if (live) {
            QTest::mouseClick(ui->btn_live, Qt::LeftButton);
            emit ui->live_list_view->clicked(ui->live_list_view->model()->index(0, 0));
            QVERIFY(wait_position(ui->live_player, 300));
            ui->set_fullscreen_mode(true);
        } else {
            play_from_details(movies.first());
            QVERIFY(wait_position(ui->vod_player, 300));
        }
        QVERIFY(ui->windowState().testFlag(Qt::WindowFullScreen));
        ui->handle_reload();
        QTRY_COMPARE_WITH_TIMEOUT(UI::running_loads_for_testing(), 0, 30000);
        QTRY_VERIFY(!ui->windowState().testFlag(Qt::WindowFullScreen));
        QCOMPARE(ui->content_stack->currentWidget(), live ? ui->live_page : ui->grid_page);
        QVERIFY(ui->nav_frame->isVisible() && ui->sidebar_frame->isVisible());
        QCOMPARE(ui->main_layout->contentsMargins(), QMargins(10, 10, 10, 10));
        if (live) QVERIFY(ui->live_channel_list_frame->isVisible() && ui->live_player_info->isVisible());
        QVERIFY(!playing(ui->vod_player));
    }

    // A stream id of 0 or none keys the item by its URL before the "?".
    void movie_without_stream_id_keyed_by_url() {
        const QString url = provider.stream_url(QStringLiteral("movie"), QStringLiteral("77"), "mp4");
        const auto movie =
            std::make_shared<const Channel>(QStringLiteral("No Id"), url + QStringLiteral("?a=1"), QStringLiteral("G"),
                                            std::nullopt, QStringLiteral("movie"), 0, 0);
        play_from_details(movie);
        QCOMPARE(ui->vod_player->current_unique_id, std::optional<QString>(url));
    }

    // Episodes: marked watched with their series (kept across a restart), stepped with next and previous
    // through the full launch, Back to the series page.
    void episodes_launch_step_and_back() {
        provider.set_action_body(QStringLiteral("get_series_info"), episodes_body());
        ui->switch_main_tab(QStringLiteral("series"), ui->btn_series);
        const ChannelPtr show = series[0];
        ui->handle_detail_view(show);
        QTRY_VERIFY_WITH_TIMEOUT(ui->episode_view->model() != nullptr && ui->episode_view->model()->rowCount() == 3,
                                 20000);
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->series_page);
        QVERIFY(store_resume_position(RESUME_FILE(), QStringLiteral("ep2"), 40000, 60000));

        ResumeAnswer answer;
        emit ui->episode_view->clicked(ui->episode_view->model()->index(0, 0));
        QCOMPARE(answer.asked, 0);
        QCOMPARE(ui->current_channel->stream_id().toString(), QStringLiteral("ep1"));
        QVERIFY(ui->launched_from_series && !ui->launched_from_file);
        QCOMPARE(ui->content_stack->currentWidget(), ui->vod_player_page);
        QCOMPARE(ui->vod_player->current_unique_id, std::optional<QString>(QStringLiteral("ep1")));
        const QString series_id = detail_value_text(show->stream_id());
        QVERIFY(ui->watched_episodes.contains(QStringLiteral("ep1")) && ui->watched_episodes.contains(series_id));
        // A screen reader hears the marks the painter draws: episode 1 is watched, episode 2 not yet.
        const auto description = [this](int row) {
            return ui->episode_view->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
        };
        QVERIFY2(
            description(0).startsWith(QStringLiteral("rating ")) && description(0).contains(QStringLiteral("watched")),
            qPrintable(description(0)));
        QVERIFY2(!description(1).contains(QStringLiteral("watched")), qPrintable(description(1)));
        QCOMPARE(ui->recently_viewed.value(0), mask_credentials(ui->current_channel->url()));
        QVERIFY(wait_position(ui->vod_player, 200));

        // Previous on the first row does nothing.
        emit ui->vod_player->prev_requested();
        QCOMPARE(ui->current_channel->stream_id().toString(), QStringLiteral("ep1"));
        // Next goes through the episode launch: episode 2 asks to resume and is marked.
        answer.yes = false;
        emit ui->vod_player->next_requested();
        QCOMPARE(answer.asked, 1);
        QCOMPARE(ui->current_channel->stream_id().toString(), QStringLiteral("ep2"));
        QVERIFY(ui->watched_episodes.contains(QStringLiteral("ep2")));
        // The closed question hands the keyboard back to the window (a bare X server leaves no window active
        // after a dialog): N and P typed on the keyboard step too, the player's buttons taking no focus.
        const auto keyboard_on_player = [this] {
            QTRY_COMPARE(QApplication::activeWindow(), ui.get());
            QCOMPARE(QApplication::focusWidget(), ui->vod_player);
        };
        keyboard_on_player();
        if (QTest::currentTestFailed()) return;
        QVERIFY(real_key(QStringLiteral("n")));
        QTRY_COMPARE(ui->current_channel->stream_id().toString(), QStringLiteral("ep3"));
        emit ui->vod_player->next_requested();  // last row: nothing
        QCOMPARE(ui->current_channel->stream_id().toString(), QStringLiteral("ep3"));
        QCOMPARE(ui->vod_player->current_unique_id, std::optional<QString>(QStringLiteral("ep3")));
        QVERIFY(real_key(QStringLiteral("p")));
        QTRY_COMPARE(ui->current_channel->stream_id().toString(), QStringLiteral("ep2"));
        QCOMPARE(answer.asked, 2);
        keyboard_on_player();
        if (QTest::currentTestFailed()) return;

        // Starting an episode again stores nothing new.
        const QStringList stored = stored_settings().value(QStringLiteral("watched_episodes")).toStringList();
        QCOMPARE(QSet<QString>(stored.cbegin(), stored.cend()),
                 (QSet<QString>{QStringLiteral("ep1"), QStringLiteral("ep2"), QStringLiteral("ep3"), series_id}));

        // Escape leaves full screen, then the player: the keyboard is back on the episode that played, so
        // Enter plays it again and the arrows move on from it.
        QVERIFY(real_key(QStringLiteral("Escape")));
        QTRY_VERIFY(!ui->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(real_key(QStringLiteral("Escape")));
        QTRY_COMPARE(ui->content_stack->currentWidget(), ui->series_page);
        QVERIFY(ui->nav_frame->isHidden());
        QCOMPARE(QApplication::focusWidget(), ui->episode_view);
        QCOMPARE(ui->episode_view->currentIndex().row(), 1);
        ui->stop_and_back();
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QVERIFY(ui->nav_frame->isVisible());

        // A restart reads the marks back.
        UI restarted;
        QCOMPARE(restarted.watched_episodes,
                 (QSet<QString>{QStringLiteral("ep1"), QStringLiteral("ep2"), QStringLiteral("ep3"), series_id}));
        provider.clear_action_body(QStringLiteral("get_series_info"));
    }

    // Next and previous in the movie grid: the neighbouring poster from its start, no question, no
    // recently viewed entry; nothing past either end.
    void grid_next_and_previous() {
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        QVERIFY(ui->grid_view->model() != nullptr && ui->grid_view->model()->rowCount() == 12);
        auto row = [&](int i) { return ui->grid_view->model()->index(i, 0).data(Qt::UserRole).value<ChannelPtr>(); };
        for (int i = 0; i < 3; ++i) QVERIFY(store_resume_position(RESUME_FILE(), stream_key(*row(i)), 40000, 60000));

        ResumeAnswer answer;
        ui->handle_detail_view(row(0));
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(answer.asked, 1);
        const QStringList recent = ui->recently_viewed;
        emit ui->vod_player->prev_requested();
        QCOMPARE(ui->current_channel, row(0));
        emit ui->vod_player->next_requested();
        QCOMPARE(ui->current_channel, row(1));
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(row(1)->url()));
        QCOMPARE(ui->vod_player->current_unique_id, std::optional<QString>(row(1)->url().section('?', 0, 0)));
        QCOMPARE(answer.asked, 1);
        QCOMPARE(ui->recently_viewed, recent);
        QVERIFY(wait_position(ui->vod_player, 200));
        QVERIFY(ui->vod_player->media_player->position() < 10000);

        // Past the last row nothing happens; an item not in the list steps nowhere.
        ui->current_channel = row(11);
        emit ui->vod_player->next_requested();
        QCOMPARE(ui->current_channel, row(11));
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(row(1)->url()));
        ui->current_channel = series[0];
        emit ui->vod_player->next_requested();
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(row(1)->url()));
        emit ui->vod_player->back_requested();
        QCOMPARE(ui->content_stack->currentWidget(), ui->detail_page);
        QCOMPARE(ui->detail_title->text(), row(0)->name());

        // PLAY NOW plays what the page shows, not the poster stepped to.
        QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(row(0)->url()));
        QCOMPARE(ui->current_channel, row(0));
        QCOMPARE(answer.asked, 2);
    }

    // A local file is in no list: next and previous leave it playing. The grid then lists All movies and still
    // holds the movie opened before, which they once replaced the file with, or the one after it.
    void next_and_previous_leave_a_local_file_playing() {
        const QString path = QStringLiteral(VELTO_MEDIA_DIR "/movie.mp4");
        QVERIFY(QFile::exists(path));
        ui->switch_main_tab(QStringLiteral("movie"), ui->btn_movies);
        QCOMPARE(ui->current_category, QStringLiteral("All"));
        const QList<ChannelPtr> all = model_records(ui->grid_view);
        QCOMPARE(all.size(), 12);
        {
            ResumeAnswer answer;
            ui->handle_detail_view(all[4]);
            QTest::mouseClick(ui->detail_play_btn, Qt::LeftButton);
            QCOMPARE(ui->vod_player->current_url, std::optional<QString>(all[4]->url()));
        }
        emit ui->vod_player->back_requested();
        QTest::mouseClick(ui->detail_back_btn, Qt::LeftButton);
        QCOMPARE(ui->content_stack->currentWidget(), ui->grid_page);
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);

        QVERIFY(pick_file_with_tile(*ui, path));
        QCOMPARE(ui->content_stack->currentWidget(), ui->vod_player_page);
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(path));
        QCOMPARE(model_records(ui->grid_view), all);  // the list the buttons would step through
        QVERIFY(wait_position(ui->vod_player, 200));

        emit ui->vod_player->next_requested();
        emit ui->vod_player->prev_requested();
        QCOMPARE(ui->vod_player->current_url, std::optional<QString>(path));
        QCOMPARE(ui->content_stack->currentWidget(), ui->vod_player_page);
        QVERIFY(wait_position(ui->vod_player, ui->vod_player->media_player->position() + 200));

        emit ui->vod_player->back_requested();
        QCOMPARE(ui->content_stack->currentWidget(), ui->home_page);
        ui->launched_from_file = false;
    }

    // A live channel plays in the live page's pane: its name under it, no top bar, no question; next and
    // previous zap through the list; Back leaves it playing on the live page.
    void live_channel_plays_and_zaps() {
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        QVERIFY(ui->live_list_view->model() != nullptr && ui->live_list_view->model()->rowCount() == 6);
        auto row = [&](int i) {
            return ui->live_list_view->model()->index(i, 0).data(Qt::UserRole).value<ChannelPtr>();
        };

        ResumeAnswer answer;
        emit ui->live_list_view->clicked(ui->live_list_view->model()->index(0, 0));
        QCOMPARE(ui->content_stack->currentWidget(), ui->live_page);
        QCOMPARE(ui->current_channel, row(0));
        QCOMPARE(ui->live_player_info->text(), row(0)->name());
        QCOMPARE(ui->current_category, row(0)->group());
        QCOMPARE(ui->live_player->current_unique_id, std::optional<QString>(detail_value_text(row(0)->stream_id())));
        QVERIFY(ui->live_player->overlay->top_bar_frame->isHidden());
        QVERIFY(ui->live_player->overlay->back_btn->isHidden());
        QCOMPARE(ui->recently_viewed.value(0), mask_credentials(row(0)->url()));
        QVERIFY(wait_position(ui->live_player, 500));
        check_live_page_on_screen(row(0)->name());
        if (QTest::currentTestFailed()) return;

        emit ui->live_player->prev_requested();
        QCOMPARE(ui->current_channel, row(0));
        emit ui->live_player->next_requested();
        QCOMPARE(ui->current_channel, row(1));
        QCOMPARE(ui->live_player_info->text(), row(1)->name());
        QCOMPARE(ui->live_list_view->currentIndex().row(), 1);
        QVERIFY(wait_position(ui->live_player, 500));
        QCOMPARE(answer.asked, 0);

        // Back outside full screen: the channel keeps playing on the live page.
        emit ui->live_player->back_requested();
        QCOMPARE(ui->content_stack->currentWidget(), ui->live_page);
        QVERIFY(playing(ui->live_player));
        // In full screen the list and the name strip go; Back brings them back, still playing.
        ui->set_fullscreen_mode(true);
        QVERIFY(ui->live_channel_list_frame->isHidden() && ui->live_player_info->isHidden());
        emit ui->live_player->back_requested();
        QVERIFY(ui->live_channel_list_frame->isVisible() && ui->live_player_info->isVisible());
        QVERIFY(ui->sidebar_frame->isVisible() && ui->nav_frame->isVisible());
        QVERIFY(playing(ui->live_player));
    }

    // A live channel clicked among search results plays on the live page, which is shown.
    void live_channel_from_search_results() {
        QTest::mouseClick(ui->btn_home, Qt::LeftButton);
        ChannelPtr channel;
        for (const ChannelPtr& c : ui->channels)
            if (c->stream_type() == QLatin1String("live")) channel = c;
        QStandardItemModel results;
        auto* item = new QStandardItem();
        item->setData(QVariant::fromValue(channel), Qt::UserRole);
        results.appendRow(item);
        ui->content_stack->setCurrentWidget(ui->search_results_page);

        ui->on_live_item_click(results.index(0, 0));
        QCOMPARE(ui->content_stack->currentWidget(), ui->live_page);
        QCOMPARE(ui->current_view_type, QStringLiteral("live"));
        QCOMPARE(ui->btn_live->styleSheet(), kActiveStyle);
        QVERIFY(ui->sidebar_frame->isVisible());
        QCOMPARE(ui->live_player_info->text(), channel->name());
        QCOMPARE(ui->current_channel, channel);
        QVERIFY(wait_position(ui->live_player, 300));
    }

    // The playing item's position is written every 30 s while it plays, and when the window closes.
    void positions_kept_while_playing_and_on_quit() {
        QCOMPARE(ui->position_save_timer->interval(), 30000);
        QVERIFY(ui->position_save_timer->isActive());
        const QString key = stream_key(*long_movie);
        QVERIFY(store_resume_position(RESUME_FILE(), key, 12000, 45000));  // no question
        play_from_details(long_movie);
        QVERIFY(wait_position(ui->vod_player, 300));
        ui->vod_player->set_position(20000);
        QVERIFY(wait_position(ui->vod_player, 20500));

        ui->position_save_timer->setInterval(300);
        QTRY_VERIFY_WITH_TIMEOUT(saved(key) >= 20000, 10000);
        QVERIFY(playing(ui->vod_player));
        QTRY_VERIFY(ui->resume_data.value(key).toObject().value(QStringLiteral("pos")).toInteger() >= 20000);
        ui->position_save_timer->setInterval(30000);

        QVERIFY(wait_position(ui->vod_player, 23000));
        ui->live_player->play(provider.stream_url(QStringLiteral("live"), QStringLiteral("1"), "ts"));
        QVERIFY(wait_position(ui->live_player, 300));
        ui->close();
        QVERIFY(saved(key) >= 23000);
        QVERIFY(!playing(ui->vod_player));
        QVERIFY(!playing(ui->live_player));
        ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(ui.get()));
    }

    // The marks on the pages come from the same file as the players' positions, with the same limits: a file
    // larger than any this program writes is not read whole into memory, and says why in the log.
    void an_oversized_resume_file_is_not_read() {
        const QString key = stream_key(*long_movie);
        const QByteArray entry = "{\"" + key.toUtf8() + "\": {\"pos\": 40000, \"duration\": 60000}";
        for (const qint64 padding : {qint64(1) << 20, (qint64(64) << 20) + 1}) {
            QFile file(RESUME_FILE());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(entry);
            file.write(QByteArray(padding, ' '));
            file.write("}");
            file.close();
            LogCapture log;
            ui->refresh_ui_progress();
            const bool oversized = padding > (qint64(64) << 20);
            QCOMPARE(ui->resume_data.contains(mask_credentials(key)), !oversized);
            QCOMPARE(log.contains(QStringLiteral("is larger than 64 MB")), oversized);
        }
        QFile::remove(RESUME_FILE());
        ui->refresh_ui_progress();
        QVERIFY(ui->resume_data.isEmpty());
    }

    // Logout stops the live channel; the floating controls stay away behind the login page.
    void logout_stops_live_playback() {
        QTest::mouseClick(ui->btn_live, Qt::LeftButton);
        emit ui->live_list_view->clicked(ui->live_list_view->model()->index(2, 0));
        QVERIFY(wait_position(ui->live_player, 300));
        QCOMPARE(ui->live_player->_last_sleep_state, std::optional<bool>(true));

        ui->logout();
        QCOMPARE(ui->top_stack->currentWidget(), ui->login_page);
        QVERIFY(!playing(ui->live_player));
        QCOMPARE(ui->live_player->_last_sleep_state, std::optional<bool>(false));
        QTest::qWait(500);
        QVERIFY(!playing(ui->live_player));
        QCOMPARE(ui->content_stack->currentWidget(), ui->live_page);

        ui->setWindowState(Qt::WindowMinimized);
        QTest::qWait(200);
        ui->setWindowState(Qt::WindowNoState);
        ui->show();
        QTest::qWait(300);
        QVERIFY(ui->live_player->overlay->isHidden());
        QVERIFY(ui->vod_player->overlay->isHidden());

        // Signing in again shows the section that was current, with nothing playing.
        QVERIFY(press_login_and_wait(*ui));
        QCOMPARE(ui->top_stack->currentWidget(), ui->main_app_container);
        QCOMPARE(ui->content_stack->currentWidget(), ui->live_page);
        QVERIFY(!playing(ui->live_player));
    }
};

QTEST_MAIN(TestUiPlayback)
#include "test_ui_playback.moc"
