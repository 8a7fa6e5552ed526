/*
 * Builds the start page and wires its tiles to the rest of the window. setup_home_page_ui lays out
 * a header, a progress row, the tiles and a version line, and create_home_tile decides from each
 * tile's id what a click does. Section tiles go through switch_main_tab, the same path as the
 * navigation bar; the others log out, reload, pick a file, show a toast or open the account
 * dialog. The widgets are kept in members of UI, and focus_page relies on tile_live to place the
 * keyboard here.
 */
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "browser/account_dialog.h"
#include "browser/account_text.h"
#include "browser/toast.h"
#include "browser/ui.h"
#include "player/elided_label.h"
#include "shell/app_config.h"

namespace velto {

// home_page must exist before this runs, since the layout and the widgets are created on it;
// setup_main_app_ui sees to that.
void UI::setup_home_page_ui() {
    auto* layout = new QVBoxLayout(home_page);
    layout->setContentsMargins(50, 50, 50, 50);
    layout->setSpacing(20);

    auto* header = new QHBoxLayout();
    header->addStretch(1);
    const QString logo_path = resource_path(QStringLiteral("velto-logo.png"));
    // The logo is optional: when the file is missing or does not load as an image, the label and
    // its spacing are both left out and the name stands alone.
    if (QFile::exists(logo_path)) {
        const QPixmap pixmap(logo_path);
        if (!pixmap.isNull()) {
            auto* logo = new QLabel(home_page);
            logo->setAccessibleName(QStringLiteral("Velto TV logo"));
            logo->setPixmap(pixmap.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            header->addWidget(logo);
            header->addSpacing(10);
        }
    }
    auto* name = new QLabel(QStringLiteral("VELTO TV"), home_page);
    name->setStyleSheet(QStringLiteral("font-size: 32px; font-weight: bold; color: white;"));
    header->addWidget(name);
    // This stretch and the one before the logo have equal weight, so logo and name sit centred in
    // the width left beside the expiry text, not in the whole page.
    header->addStretch(1);
    expiry_lbl = new ElidedLabel(expiry_unknown_text(), home_page);
    expiry_lbl->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.7); font-size: 14px;"));
    header->addWidget(expiry_lbl);
    layout->addLayout(header);
    home_progress_frame = create_progress_frame(home_page, home_progress_lbl, home_cancel_btn);
    layout->addWidget(home_progress_frame, 0, Qt::AlignRight);

    // Pairs with the stretch after the tiles, which keeps them in the middle of the free height.
    layout->addStretch(1);

    auto* tiles = new QWidget(home_page);
    auto* tiles_layout = new QHBoxLayout(tiles);
    tiles_layout->setSpacing(20);

    tile_live =
        create_home_tile(QStringLiteral("📺\nLive"), QStringLiteral("live"), true, false, QStringLiteral("#B71C1C"));
    tiles_layout->addWidget(tile_live);

    auto* grid = new QWidget(tiles);
    auto* grid_layout = new QGridLayout(grid);
    grid_layout->setSpacing(15);
    const QString brown = QStringLiteral("#4E342E");
    tile_movies = create_home_tile(QStringLiteral("🎬\nMovies"), QStringLiteral("movies"), false, false, brown);
    tile_series = create_home_tile(QStringLiteral("🎞️\nSeries"), QStringLiteral("series"), false, false, brown);
    tile_account = create_home_tile(QStringLiteral("👤\nAccount"), QStringLiteral("account"), false, false, brown);
    // The id, not the title, picks the action: "playlist" is the one that create_home_tile
    // connects to logout.
    tile_playlist = create_home_tile(QStringLiteral("📂\nLogout"), QStringLiteral("playlist"), false, false, brown);
    grid_layout->addWidget(tile_movies, 0, 0);
    grid_layout->addWidget(tile_series, 0, 1);
    grid_layout->addWidget(tile_account, 1, 0);
    grid_layout->addWidget(tile_playlist, 1, 1);
    tiles_layout->addWidget(grid);

    auto* column = new QWidget(tiles);
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setSpacing(15);
    tile_settings = create_home_tile(QStringLiteral("⚙️ Settings"), QStringLiteral("settings"), false, true, brown);
    tile_reload = create_home_tile(QStringLiteral("🔄 Reload"), QStringLiteral("reload"), false, true, brown);
    tile_file = create_home_tile(QStringLiteral("📁 File"), QStringLiteral("file"), false, true, brown);
    column_layout->addWidget(tile_settings);
    column_layout->addWidget(tile_reload);
    column_layout->addWidget(tile_file);
    tiles_layout->addWidget(column);

    layout->addWidget(tiles, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    version_lbl = new QLabel(QStringLiteral("Version : 1.1.0"), home_page);
    version_lbl->setAlignment(Qt::AlignCenter);
    version_lbl->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.5); font-size: 12px;"));
    layout->addWidget(version_lbl);
}

// Returns a tile that is in no layout yet, so the caller has to add it. is_large wins over
// is_horizontal when both are set, and an id that matches no branch below gives a tile whose click
// does nothing.
QPushButton* UI::create_home_tile(const QString& title, const QString& action_id, bool is_large, bool is_horizontal,
                                  const QString& color) {
    auto* tile = new QPushButton(title, home_page);
    tile->setObjectName(action_id);
    // The symbol is decoration; a screen reader says the word.
    const qsizetype word = std::max(title.lastIndexOf(QLatin1Char('\n')), title.indexOf(QLatin1Char(' ')));
    // The later of the two positions wins: "⚙️ Settings" has its space at 2, so the name starts at
    // 3. With neither separator both are -1 and the whole title is used. A word after a line break
    // must hold no space, or only its end would be read.
    tile->setAccessibleName(title.mid(word + 1));

    QString font_size;
    // The sizes line up across the groups: two 142 px tiles with a 15 px gap make 299 px, and
    // three 90 px tiles with two gaps make 300 px, the height of the large tile.
    if (is_large) {
        tile->setFixedSize(300, 300);
        font_size = QStringLiteral("24px");
    } else if (is_horizontal) {
        tile->setFixedSize(250, 90);
        font_size = QStringLiteral("18px");
    } else {
        tile->setFixedSize(142, 142);
        font_size = QStringLiteral("16px");
    }
    tile->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border-radius: 15px; color: white; font-size: %2; "
                       "font-weight: bold; border: 2px solid rgba(255, 255, 255, 0.1); }"
                       "QPushButton:hover { background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
                       "stop:0 %1, stop:1 #ff0000); border: 2px solid white; }")
            .arg(color, font_size));

    // The navigation button is read from its member at the click, and passing it moves the
    // highlight in the bar to the section the tile opens.
    if (action_id == QLatin1String("live")) {
        connect(tile, &QPushButton::clicked, this, [this] { switch_main_tab(QStringLiteral("live"), btn_live); });
    } else if (action_id == QLatin1String("movies")) {
        connect(tile, &QPushButton::clicked, this, [this] { switch_main_tab(QStringLiteral("movies"), btn_movies); });
    } else if (action_id == QLatin1String("series")) {
        connect(tile, &QPushButton::clicked, this, [this] { switch_main_tab(QStringLiteral("series"), btn_series); });
    } else if (action_id == QLatin1String("account")) {
        connect(tile, &QPushButton::clicked, this, &UI::show_account_dialog);
    } else if (action_id == QLatin1String("playlist")) {
        connect(tile, &QPushButton::clicked, this, &UI::logout);
    } else if (action_id == QLatin1String("settings")) {
        connect(tile, &QPushButton::clicked, this,
                [this] { show_toast(QStringLiteral("Settings are not available yet.")); });
    } else if (action_id == QLatin1String("reload")) {
        connect(tile, &QPushButton::clicked, this, &UI::handle_reload);
    } else if (action_id == QLatin1String("file")) {
        connect(tile, &QPushButton::clicked, this, &UI::handle_file_browse);
    }
    return tile;
}

// A playlist catalogue gets counts taken from the loaded channels, while the other kind of login
// gets its stored user data. Both ways must hand the keyboard back once the dialog has closed.
void UI::show_account_dialog() {
    if (catalogue_kind == login_kind_m3u) {
        qsizetype live = 0;
        qsizetype movies = 0;
        for (const ChannelPtr& item : std::as_const(channels)) {
            const QString type = item->stream_type();
            // Each comparison adds 0 or 1. Other types count only in the total, so two live, one
            // movie and one series record show as 2, 1 and 4.
            live += type == QLatin1String("live");
            movies += type == QLatin1String("movie");
        }
        // A fixed locale keeps the grouping the same on each system: 12345 reads "12,345".
        const QLocale grouped(QLocale::English, QLocale::UnitedStates);
        AccountDialog dialog(this, mask_credentials(catalogue_source),
                             {{QStringLiteral("Live Channels"), grouped.toString(live)},
                              {QStringLiteral("Movies"), grouped.toString(movies)},
                              {QStringLiteral("All Entries"), grouped.toString(channels.size())}});
        dialog.exec();
        return_keyboard_after_dialog();
        return;
    }
    AccountDialog dialog(this, current_user_data);
    dialog.exec();
    return_keyboard_after_dialog();
}

// The qualifier is needed: inside the class the plain name finds this member, which does not take
// three arguments.
QLabel* UI::show_toast(const QString& message, int duration) { return velto::show_toast(this, message, duration); }

}  // namespace velto
