/*
 * Builds the frame of the main view, with its navigation bar, category sidebar and stack of pages,
 * and moves between the sections. Navigation buttons and home tiles meet in switch_main_tab, which
 * stops the players, records the section in current_view_type, shows its page, moves the highlight
 * and refreshes the lists. get_active_btn maps that recorded section back to a button, and
 * focus_page knows which widget of a page should get the keyboard. The setup has to run first,
 * because the other methods use its widgets without checking them.
 */
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/focus_honest_view.h"
#include "browser/keyboard_open.h"
#include "browser/ui.h"
#include "player/player.h"
#include "shell/app_config.h"

namespace velto {
namespace {

// Setting a style sheet replaces the button's previous one entirely, so both styles repeat the
// radius and the padding to keep the shape the same.
const QString kActiveNavStyle =
    QStringLiteral("background-color: #E2B22D; color: #000; font-weight: bold; border-radius: 20px; padding: 0 20px;");
const QString kInactiveNavStyle =
    QStringLiteral("background-color: transparent; color: white; border-radius: 20px; padding: 0 20px;");
// The highlighted section, said as well as shown.
const QString kCurrentSection = QStringLiteral("Current section");

}  // namespace

// Parents come before children here: create_nav_btn puts its buttons on nav_frame, and the page
// setups fill page widgets that must already exist.
void UI::setup_main_app_ui() {
    main_app_layout = new QVBoxLayout(main_app_container);
    main_app_layout->setContentsMargins(0, 0, 0, 0);
    main_app_layout->setSpacing(0);

    nav_frame = new QFrame(main_app_container);
    nav_frame->setFixedHeight(70);
    nav_frame->hide();
    main_app_layout->addWidget(nav_frame);

    nav_layout = new QHBoxLayout(nav_frame);
    nav_layout->setContentsMargins(20, 0, 20, 0);

    auto* logo_group = new QHBoxLayout();
    logo_group->setSpacing(10);
    const QString logo_path = resource_path(QStringLiteral("velto-logo.png"));
    if (QFile::exists(logo_path)) {
        const QPixmap pixmap(logo_path);
        if (!pixmap.isNull()) {
            auto* logo = new QLabel(nav_frame);
            logo->setAccessibleName(QStringLiteral("Velto TV logo"));
            logo->setPixmap(pixmap.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            logo_group->addWidget(logo);
        }
    }
    auto* name = new QLabel(QStringLiteral("Velto TV"), nav_frame);
    QFont name_font(QStringLiteral("Segoe UI"), 20);
    name_font.setWeight(QFont::ExtraBold);
    name->setFont(name_font);
    name->setStyleSheet(QStringLiteral("color: white;"));
    logo_group->addWidget(name);
    nav_layout->addLayout(logo_group);
    nav_layout->addSpacing(30);

    // "movie" and "series_stub" are the forms that current_view_type keeps. Home starts
    // highlighted, matching the page the stack shows first.
    btn_home = create_nav_btn(QStringLiteral("Home"), QStringLiteral("home"), true);
    btn_live = create_nav_btn(QStringLiteral("Live TV"), QStringLiteral("live"));
    btn_movies = create_nav_btn(QStringLiteral("Movies"), QStringLiteral("movie"));
    btn_series = create_nav_btn(QStringLiteral("Series"), QStringLiteral("series_stub"));
    // The buttons must be direct items of nav_layout, because switch_main_tab walks that layout to
    // clear the old highlight and does not look into nested layouts such as the logo's.
    for (QPushButton* button : {btn_home, btn_live, btn_movies, btn_series}) nav_layout->addWidget(button);
    nav_layout->addStretch(1);

    search_input = new QLineEdit(nav_frame);
    search_input->setPlaceholderText(QStringLiteral("Search..."));
    search_input->setFixedSize(300, 35);
    search_input->setClearButtonEnabled(true);
    search_input->setAccessibleName(QStringLiteral("Search"));
    // The box's own clear button shows only an icon: give it a name a screen reader can say.
    for (QToolButton* clear : search_input->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear search"));
    search_input->setStyleSheet(QStringLiteral(
        "QLineEdit { background-color: rgba(255, 255, 255, 20); color: white; "
        "border: 1px solid rgba(255, 255, 255, 30); border-radius: 17px; padding-left: 15px; padding-right: 15px; "
        "font-family: 'Segoe UI'; }"
        "QLineEdit:focus { background-color: rgba(255, 255, 255, 30); border: 1px solid #E2B22D; }"));
    // textChanged also fires when code changes the text, not just on typing, so setting or
    // clearing the box from elsewhere runs the search too.
    connect(search_input, &QLineEdit::textChanged, this, &UI::on_search);
    nav_layout->addWidget(search_input);

    body_frame = new QFrame(main_app_container);
    // switch_main_tab shows the bar but not this frame, so code that opens the main view has to
    // show it as well, as handle_file_browse does.
    body_frame->hide();
    main_app_layout->addWidget(body_frame, 1);
    body_layout = new QHBoxLayout(body_frame);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);

    sidebar_frame = new QFrame(body_frame);
    sidebar_frame->setFixedWidth(280);
    sidebar_layout = new QVBoxLayout(sidebar_frame);
    sidebar_layout->setContentsMargins(0, 0, 0, 0);
    sidebar_layout->setSpacing(0);
    cat_list = new ListWidget(sidebar_frame);
    cat_list->setObjectName(QStringLiteral("catList"));
    // Its rows' 14 px: the theme's "::item" font does not reach item views on Qt 6.4.
    QFont row_font = cat_list->font();
    row_font.setPixelSize(14);
    cat_list->setFont(row_font);
    cat_list->setAccessibleName(QStringLiteral("Categories"));
    // Mouse and keyboard end in the same handler. The keyboard path delivers a model index, so the
    // row is turned back into the list item that the handler takes.
    connect(cat_list, &QListWidget::itemClicked, this, &UI::on_category_click);
    open_on_enter(cat_list, [this](const QModelIndex& index) { on_category_click(cat_list->item(index.row())); });
    sidebar_layout->addWidget(cat_list);
    body_layout->addWidget(sidebar_frame);

    content_stack = new QStackedWidget(body_frame);
    body_layout->addWidget(content_stack, 1);

    home_page = new QWidget(content_stack);
    grid_page = new QWidget(content_stack);
    live_page = new QWidget(content_stack);
    vod_player_page = new QWidget(content_stack);
    series_page = new QWidget(content_stack);
    search_results_page = new QWidget(content_stack);
    detail_page = new QWidget(content_stack);
    // The order matters for the player page: its setup connects to live_list_view and live_player,
    // so the live page is set up before it.
    setup_home_page_ui();
    setup_grid_page_ui();
    setup_live_page_ui();
    setup_player_page_ui();
    setup_series_summary_page_ui();
    setup_search_page_ui();
    setup_detail_page_ui();
    // The first page added to an empty stack becomes the current one, hence home_page in front.
    // Elsewhere pages are chosen by pointer, so the rest of the order carries no meaning.
    for (QWidget* page :
         {home_page, grid_page, live_page, vod_player_page, series_page, search_results_page, detail_page})
        content_stack->addWidget(page);
}

// is_active sets only the first look; after that switch_main_tab moves the highlight.
QPushButton* UI::create_nav_btn(const QString& text, const QString& view_id, bool is_active) {
    auto* button = new QPushButton(text, nav_frame);
    button->setObjectName(view_id);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(is_active ? kActiveNavStyle : kInactiveNavStyle);
    button->setAccessibleDescription(is_active ? kCurrentSection : QString());
    // view_id is captured as a copy, since the reference parameter may name a temporary that is
    // gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, button, view_id] { switch_main_tab(view_id, button); });
    return button;
}

// Takes the ids of both the tiles and the navigation buttons. A null btn leaves the highlight as
// it is, and an unknown id is recorded but keeps the current page.
void UI::switch_main_tab(const QString& view_id, QPushButton* btn) {
    // Code that switches section and then plays something must start playback after this call, or
    // it would be stopped here.
    live_player->stop();
    vod_player->stop();
    // A section opened from the keyboard on a page (a home tile) gets the keyboard on its list: left to Qt, it
    // went to the next widget in the chain, the idle live player, where Down changes the volume.
    QWidget* left_page = content_stack->currentWidget();
    // This has to be read before the page changes, because hiding a page takes the focus away from
    // its widgets. A click on the navigation bar gives false, and the keyboard stays there.
    const bool keyboard_on_page = left_page != nullptr && left_page->isAncestorOf(QApplication::focusWidget());

    current_view_type = view_id;
    if (view_id == QLatin1String("home")) {
        content_stack->setCurrentWidget(home_page);
        sidebar_frame->hide();
    } else if (view_id == QLatin1String("live")) {
        content_stack->setCurrentWidget(live_page);
        live_player_info->setText(QStringLiteral("Select a Channel"));
        sidebar_frame->show();
    } else if (view_id == QLatin1String("movie") || view_id == QLatin1String("movies")) {
        // The home tile passes "movies", which is stored as "movie". Left as it came, it would
        // match no test in get_active_btn, which would then answer with the Series button.
        current_view_type = QStringLiteral("movie");
        content_stack->setCurrentWidget(grid_page);
        sidebar_frame->show();
    } else if (view_id == QLatin1String("series") || view_id == QLatin1String("series_stub")) {
        current_view_type = QStringLiteral("series_stub");
        content_stack->setCurrentWidget(grid_page);
        sidebar_frame->show();
    }
    nav_frame->show();

    if (btn != nullptr) {
        for (int i = 0; i < nav_layout->count(); ++i) {
            // Spacers and the logo's layout have no widget and the search box is no push button,
            // so the cast gives null and they are passed over.
            if (auto* button = qobject_cast<QPushButton*>(nav_layout->itemAt(i)->widget())) {
                button->setStyleSheet(kInactiveNavStyle);
                button->setAccessibleDescription(QString());
            }
        }
        btn->setStyleSheet(kActiveNavStyle);
        btn->setAccessibleDescription(kCurrentSection);
    }

    update_category_list();
    filter_channels();
    // Movies and Series share grid_page, so going from one to the other changes no page and leaves
    // the keyboard where it is.
    if (keyboard_on_page && content_stack->currentWidget() != left_page) focus_page(content_stack->currentWidget());
}

// Series is the fallback: a recorded section other than home, live or movie gives btn_series, so
// the result is not null once the bar is built.
QPushButton* UI::get_active_btn() const {
    if (current_view_type == QLatin1String("home")) return btn_home;
    if (current_view_type == QLatin1String("live")) return btn_live;
    if (current_view_type == QLatin1String("movie")) return btn_movies;
    return btn_series;
}

// Callers make the page current first and then ask for the focus. A page not named here, such as
// the player page or the search results, leaves the focus unchanged. On the live page the list
// gets it rather than the player.
void UI::focus_page(QWidget* page) {
    QWidget* target = nullptr;
    if (page == home_page)
        target = tile_live;
    else if (page == grid_page)
        target = grid_view;
    else if (page == live_page)
        target = live_list_view;
    else if (page == detail_page)
        target = detail_play_btn;
    else if (page == series_page)
        target = episode_view;
    else if (page == login_page)
        target = login_kind == login_kind_m3u ? login_m3u_source : login_host;
    if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
}

}  // namespace velto
