#pragma once

#include <QJsonObject>
#include <QMainWindow>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>
#include <tuple>

#include "browser/worker_signals.h"
#include "playlist/channel.h"
#include "playlist/xtream.h"

class QAbstractItemView;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QPoint;
class QPushButton;
class QScrollArea;
class QSettings;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace velto {

class CancelToken;
class CatalogueIndex;
class CredentialStore;
class ImageLoader;
class Player;

// The main window: sign-in and catalogue loading, navigation between the views, the pages of the
// catalogue browser and the two players.
class UI : public QMainWindow {
    Q_OBJECT
public:
    explicit UI(QWidget* parent = nullptr);
    ~UI() override;

    // --- sign-in and catalogue loading (ui_signin.cpp)
    void handle_login();
    void finish_load(const velto::ChannelList& new_channels, const QString& loader_type,
                     const velto::AccountData& user_data, quint64 generation);
    void handle_reload();
    void logout();
    [[nodiscard]] std::tuple<QString, QString, QString> get_creds() const;
    // Body of the detached loader thread; reports through `relay` only and stops when `cancel` is cancelled.
    static void _parse_thread_xtream(const std::shared_ptr<SignalRelay>& relay, quint64 generation,
                                     const std::shared_ptr<CancelToken>& cancel, const QString& server,
                                     const QString& username, const QString& password);
    // Body of the loader thread of an M3U sign-in: reads the playlist at `source` (an address or a local file).
    static void _parse_thread_m3u(const std::shared_ptr<SignalRelay>& relay, quint64 generation,
                                  const std::shared_ptr<CancelToken>& cancel, const QString& source);
    // Which sign-in the login page offers: login_kind_xtream or login_kind_m3u; remembered in the settings.
    void set_login_kind(const QString& kind);
    // "Browse…" beside the playlist field: a playlist file chosen in a file dialog fills the field.
    void browse_playlist_file();
    // The playlist address of this session's last M3U sign-in, else the stored one; empty when none is known.
    [[nodiscard]] QString get_m3u_source() const;
    // The progress line under LOGIN and on the home page, for the load still wanted.
    void show_load_progress(const velto::LoadProgress& progress, quint64 generation);
    // Cancel under LOGIN or on the home page: stops the running load at once and drops what it had.
    void cancel_load();
    // Loader threads still running, in this process.
    [[nodiscard]] static int running_loads_for_testing();

    ChannelList channels;
    ChannelPtr current_channel;
    std::unique_ptr<WorkerSignals> worker_signals;
    AccountData current_user_data;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<CredentialStore> credential_store;
    // The playlist address of an M3U sign-in: it may carry a user name and password, so it is kept like one.
    std::unique_ptr<CredentialStore> m3u_source_store;
    ImageLoader* image_loader = nullptr;
    // The most recently started load; results of any other are dropped. Only its result re-enables LOGIN.
    quint64 load_generation = 0;

    QVBoxLayout* main_layout = nullptr;
    QStackedWidget* top_stack = nullptr;
    QWidget* login_page = nullptr;
    QLineEdit* login_host = nullptr;
    QLineEdit* login_username = nullptr;
    QLineEdit* login_password = nullptr;
    QPushButton* login_submit_btn = nullptr;
    QLabel* login_error_lbl = nullptr;
    static inline const QString login_kind_xtream = QStringLiteral("xtream");
    static inline const QString login_kind_m3u = QStringLiteral("m3u");
    QString login_kind = login_kind_xtream;
    // What the catalogue on display came from: "xtream", "m3u", or empty before the first load.
    QString catalogue_kind;
    // For an M3U catalogue, the address or file it was read from (a secret: shown masked only).
    QString catalogue_source;
    QPushButton* login_kind_xtream_btn = nullptr;
    QPushButton* login_kind_m3u_btn = nullptr;
    QWidget* login_xtream_fields = nullptr;
    QWidget* login_m3u_fields = nullptr;
    QLineEdit* login_m3u_source = nullptr;
    QPushButton* login_m3u_show_btn = nullptr;
    QPushButton* login_m3u_browse_btn = nullptr;
    QWidget* login_progress_frame = nullptr;  // the progress line and Cancel, while a load runs
    QLabel* login_progress_lbl = nullptr;
    QPushButton* login_cancel_btn = nullptr;

    // --- navigation and page switching (ui_navigation.cpp)
    void setup_main_app_ui();
    QPushButton* create_nav_btn(const QString& text, const QString& view_id, bool is_active = false);
    void switch_main_tab(const QString& view_id, QPushButton* btn = nullptr);
    [[nodiscard]] QPushButton* get_active_btn() const;
    // Keyboard focus goes to what a person most likely does next on `page` (home: Live; a list page: its
    // list; detail: PLAY NOW; series: the episodes), so the keyboard and screen readers are not left on a
    // control of the page that went away.
    void focus_page(QWidget* page);

    QString current_view_type = QStringLiteral("home");
    QWidget* main_app_container = nullptr;
    QVBoxLayout* main_app_layout = nullptr;
    QFrame* nav_frame = nullptr;
    QHBoxLayout* nav_layout = nullptr;
    QPushButton* btn_home = nullptr;
    QPushButton* btn_live = nullptr;
    QPushButton* btn_movies = nullptr;
    QPushButton* btn_series = nullptr;
    QLineEdit* search_input = nullptr;
    QFrame* body_frame = nullptr;
    QHBoxLayout* body_layout = nullptr;
    QFrame* sidebar_frame = nullptr;
    QVBoxLayout* sidebar_layout = nullptr;
    QStackedWidget* content_stack = nullptr;
    QWidget* home_page = nullptr;
    QWidget* grid_page = nullptr;
    QWidget* live_page = nullptr;
    QWidget* vod_player_page = nullptr;
    QWidget* series_page = nullptr;
    QWidget* search_results_page = nullptr;
    QWidget* detail_page = nullptr;

    // --- categories and item lists (ui_catalogue.cpp)
    void setup_grid_page_ui();
    void setup_live_page_ui();
    void update_category_list(bool preserve_current = false);
    void on_category_click(QListWidgetItem* item);
    // The sidebar follows the category of what was opened, unless the person browses Favorites or Recently
    // Viewed, where the item was found.
    void follow_category_of(const ChannelPtr& channel);
    void filter_channels();
    // `target` shows `shown`; its earlier model and selection go with the next turn of the event loop.
    void show_records(QListView* target, const ChannelList& shown);
    // A poster (or a movie or series search result) clicked: its detail page.
    void on_grid_item_click(const QModelIndex& index);
    // Filtering, counts and search of `channels` without walking every record; null until it is built (off
    // the GUI thread, after each load), and the callers then walk the catalogue instead.
    [[nodiscard]] const CatalogueIndex* ready_catalogue_index() const;
    void build_catalogue_index_now_for_testing();

    QString current_category = QStringLiteral("All");
    QListWidget* cat_list = nullptr;
    QLabel* grid_title = nullptr;
    QListView* grid_view = nullptr;
    QFrame* live_channel_list_frame = nullptr;
    QListView* live_list_view = nullptr;
    QLabel* live_player_info = nullptr;
    std::shared_ptr<const CatalogueIndex> catalogue_index;

    // --- detail page (ui_detail.cpp)
    void setup_detail_page_ui();
    void handle_detail_view(const velto::ChannelPtr& channel);
    void toggle_favorite_details();
    // Body of the detached movie-details thread; reports through `relay` only.
    static void _parse_thread_vod_info(const std::shared_ptr<SignalRelay>& relay, const QString& server,
                                       const QString& username, const QString& password, const QString& stream_id,
                                       const velto::ChannelPtr& channel, quint64 request);
    void finish_vod_info_load(const QVariantMap& info, const velto::ChannelPtr& channel, quint64 request);
    void update_detail_metadata(const QVariantMap& info, const velto::ChannelPtr& channel);

    QLabel* detail_poster = nullptr;
    QLabel* detail_title = nullptr;
    QLabel* detail_meta = nullptr;
    QLabel* detail_genre = nullptr;
    QLabel* detail_rating = nullptr;
    QLabel* detail_added = nullptr;
    QLabel* detail_plot = nullptr;
    QPushButton* detail_back_btn = nullptr;
    QPushButton* detail_play_btn = nullptr;
    QPushButton* detail_fav_btn = nullptr;
    // The record last opened on the page; a poster that arrives for any other is dropped.
    ChannelPtr detail_channel;
    // Counts the page's openings: only the details or seasons asked for by the latest one are shown (the same
    // record opened twice on a slow server: the first answer may come last, or fail).
    quint64 detail_request = 0;

    // --- series page (ui_series.cpp)
    void setup_series_summary_page_ui();
    // Body of the detached series thread; reports through `relay` only.
    static void _parse_thread_series_info(const std::shared_ptr<SignalRelay>& relay, const QString& server,
                                          const QString& username, const QString& password, const QString& series_id,
                                          const QString& series_name, quint64 request);
    void finish_series_load(const velto::SeasonList& seasons, const QString& series_name,
                            const QJsonObject& series_info, const QString& series_id, quint64 request);
    void on_season_click(QListWidgetItem* item);
    // Adds entries to the watched set and stores the whole set.
    void mark_watched(const QStringList& ids);

    SeasonList current_series_data;
    QString current_series_id;
    QLabel* series_title_lbl = nullptr;
    QPushButton* series_back_btn = nullptr;
    QListWidget* season_list = nullptr;
    QListView* episode_view = nullptr;

    // --- playback launch and return (ui_playback.cpp)
    void setup_player_page_ui();
    void handle_file_browse();
    void play_current_details();
    void on_episode_click(const QModelIndex& index);
    // After the resume question: whether the window still waits for `item` to play.
    bool still_launching(const ChannelPtr& item);
    void on_live_item_click(const QModelIndex& index);
    void set_fullscreen_mode(bool enabled);
    void stop_and_back();
    void navigate_items(int direction);
    void load_resume_data();
    void refresh_ui_progress();
    // Stops both players, which saves their positions (quit and logout).
    void stop_all_players();
    // Writes the position of whatever plays now, so a crash loses little; run every 30 s.
    void save_playing_positions();

    Player* vod_player = nullptr;
    Player* live_player = nullptr;
    QJsonObject resume_data;  // keys masked, as the players look them up
    bool launched_from_file = false;
    bool launched_from_series = false;
    QTimer* position_save_timer = nullptr;
    static constexpr int position_save_interval_ms = 30000;

    // --- favorites, recently viewed and the context menu (ui_favorites.cpp)
    // The context menu of a list; `pos` in the requesting view's viewport coordinates.
    void show_context_menu(const QPoint& pos);
    void toggle_favorite(const ChannelPtr& channel);
    // Records a start of playback (called by the launches).
    void add_to_recently_viewed(const ChannelPtr& channel);
    // The stored recently viewed list, masked and capped; `changed` tells whether that changed it.
    [[nodiscard]] QStringList stored_recently_viewed(bool* changed = nullptr) const;
    // What the painters show of a record besides its name, in words, for screen readers (RowDescription).
    [[nodiscard]] QString row_description(const Channel& record) const;
    // Writes the settings' pending changes; false (with a console line, and a message the first time) when the
    // file cannot be written, as on a full disk or a read-only home.
    bool write_settings();
    bool settings_failure_shown = false;

    QSet<QString> favorites;
    QStringList recently_viewed;
    QSet<QString> watched_episodes;

    // --- search (ui_search.cpp)
    void setup_search_page_ui();
    void on_search(const QString& text);
    void update_search_results();
    // One strip of results; `total` is the number of all matches (items.size() when not given).
    void add_search_row(const QString& title, const velto::ChannelList& items, bool is_live = false,
                        qsizetype total = -1);

    QString search_text;
    QScrollArea* search_scroll_area = nullptr;
    QWidget* search_scroll_content = nullptr;
    QVBoxLayout* search_scroll_layout = nullptr;

    // --- home dashboard, account dialog and toast (ui_home.cpp)
    void setup_home_page_ui();
    QPushButton* create_home_tile(const QString& title, const QString& action_id, bool is_large = false,
                                  bool is_horizontal = false, const QString& color = QStringLiteral("#332255"));
    void show_account_dialog();
    QLabel* show_toast(const QString& message, int duration = 2000);

    QLabel* expiry_lbl = nullptr;
    QWidget* home_progress_frame = nullptr;  // the same line during a reload
    QLabel* home_progress_lbl = nullptr;
    QPushButton* home_cancel_btn = nullptr;
    QLabel* version_lbl = nullptr;
    QPushButton* tile_live = nullptr;
    QPushButton* tile_movies = nullptr;
    QPushButton* tile_series = nullptr;
    QPushButton* tile_account = nullptr;
    QPushButton* tile_playlist = nullptr;
    QPushButton* tile_settings = nullptr;
    QPushButton* tile_reload = nullptr;
    QPushButton* tile_file = nullptr;

    // --- window theme and window events (ui.cpp)
    void apply_dark_theme();
    // After a dialog or message box of this window has closed: the window takes the keyboard back.
    void return_keyboard_after_dialog();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setup_login_page_ui();
    void read_stored_settings();
    void _move_old_password();
    void _fill_stored_password();
    void start_load(quint64 generation, const QString& server, const QString& username, const QString& password);
    void start_m3u_load(quint64 generation, const QString& source);
    void handle_m3u_login();
    void _fill_stored_m3u_source();
    void _show_login_kind();
    // The outcome of an M3U load on the GUI thread; false when it failed (the user has been told).
    bool finish_m3u_load(const velto::ChannelList& new_channels, const velto::AccountData& outcome);
    // A successful load: the main application page with the new catalogue, in the current section.
    void show_catalogue(const velto::ChannelList& new_channels);
    void read_marked_lists();
    void show_context_menu_for(QAbstractItemView* view, const QPoint& pos);
    void ensure_catalogue_index();

    // The progress line and Cancel of both pages, for the load in progress; hidden with no text otherwise.
    QWidget* create_progress_frame(QWidget* parent, QLabel*& label, QPushButton*& cancel);
    void set_load_progress_visible(bool visible);
    // LOGIN and the kind buttons while a sign-in runs, and back once a load (sign-in or reload) has ended.
    void _begin_login_controls();
    void _end_load_controls();

    std::shared_ptr<SignalRelay> relay_;
    // Stops the load in progress (the one of load_generation), if any.
    std::shared_ptr<CancelToken> load_cancel_;
    // The password of this session's last LOGIN: reloads use it even while the store is still writing it.
    std::optional<QString> session_password_;
    // The playlist address of this session's last M3U sign-in, and the one a load in progress reads.
    std::optional<QString> session_m3u_source_;
    QString loading_m3u_source_;
    // Whose account the home page's expiry line describes ("server\nuser"), and whose account the Xtream load in
    // progress signs in to: a catalogue of another account or a playlist must not keep that line.
    QString expiry_account_;
    QString loading_account_;
    bool m3u_source_edited_ = false;
    bool m3u_source_asked_ = false;
    // A password moved out of the old settings key; pre-fills the field even when no store kept it.
    QString migrated_password_;
    // The user has typed in the password field; a late answer of the store must not replace that.
    bool password_edited_ = false;
    // Set when the window goes, so an index still being built stops early.
    std::shared_ptr<std::atomic_bool> index_cancel_ = std::make_shared<std::atomic_bool>(false);
    // The list an index is being built for (its shared data), so one load starts one build.
    const void* index_building_for_ = nullptr;
};

}  // namespace velto
