/*
 * Answers the search box: on the home view a text brings up a results page with one horizontal
 * strip for each kind that has hits, and elsewhere the current list is filtered. The page is not
 * patched but emptied and rebuilt from the lowercased text kept in search_text, using the
 * catalogue index when there is one and the plain channel list otherwise. The page's scroll area
 * and layout have to be set up before the first search, since the rebuild fills them without a
 * null check. What the page shows is also put in words on the search box.
 */
#include <QFont>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "browser/catalogue_index.h"
#include "browser/catalogue_items.h"
#include "browser/catalogue_view.h"
#include "browser/focus_honest_view.h"
#include "browser/keyboard_open.h"
#include "browser/live_channel_delegate.h"
#include "browser/poster_delegate.h"
#include "browser/ui.h"

namespace velto {
namespace {

// Given to the search as its limit and applied again when a strip's model is made, while headers
// tell the full count: 120 movie hits give at most 50 posters under "(120)".
constexpr int kStripLimit = 50;
// Strip heights in pixels. The strips have no vertical scroll bar, so an item that its delegate
// draws taller than this is cut off.
constexpr int kPosterStripHeight = 280;
constexpr int kLiveStripHeight = 100;

// A title as a screen reader should say it: without the leading icon, which it would read out ("television"),
// as the category rows leave theirs out.
QString spoken_title(const QString& title) {
    const qsizetype space = title.indexOf(QLatin1Char(' '));
    // No space (-1) or a space in front (0) means there is no first word that could be an icon.
    if (space <= 0) return title;
    // One letter or digit makes the first word part of the title: "Live TV" stays whole. In "📺
    // Live TV Results" the icon is two QChars, neither a letter, so the space is at 2 and the text
    // from 3 on is returned.
    for (const QChar c : QStringView(title).left(space))
        if (c.isLetterOrNumber()) return title;
    return title.mid(space + 1);
}

}  // namespace

void UI::setup_search_page_ui() {
    auto* layout = new QVBoxLayout(search_results_page);
    layout->setContentsMargins(0, 0, 0, 0);
    search_scroll_area = new QScrollArea(search_results_page);
    search_scroll_area->setWidgetResizable(true);
    search_scroll_area->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    search_scroll_area->setAccessibleName(QStringLiteral("Search results"));
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    search_scroll_content = new QWidget();
    search_scroll_layout = new QVBoxLayout(search_scroll_content);
    search_scroll_layout->setContentsMargins(20, 20, 20, 20);
    search_scroll_layout->setSpacing(30);
    search_scroll_area->setWidget(search_scroll_content);
    layout->addWidget(search_scroll_area);
    // The search box tells the counts only while the results page shows them; on any other page they would
    // be stale.
    connect(content_stack, &QStackedWidget::currentChanged, this, [this] {
        if (content_stack->currentWidget() != search_results_page) search_input->setAccessibleDescription(QString());
    });
}

void UI::on_search(const QString& text) {
    search_text = text.toLower();
    // Only the results page has a count to tell; elsewhere it would be stale. Cleared only when set: each
    // change is announced, at every key typed otherwise.
    if (!search_input->accessibleDescription().isEmpty()) search_input->setAccessibleDescription(QString());
    if (current_view_type == QLatin1String("home")) {
        if (search_text.isEmpty()) {
            // An emptied box goes back to the home page without a rebuild; the old strips stay on
            // the hidden page.
            content_stack->setCurrentWidget(home_page);
        } else {
            content_stack->setCurrentWidget(search_results_page);
            update_search_results();
        }
        sidebar_frame->hide();
        return;
    }
    filter_channels();
}

void UI::update_search_results() {
    // takeAt() hands the entry over, so it is deleted here, but that does not delete its widget.
    // The widget is hidden at once, as deleteLater() keeps it alive until the event loop runs and
    // it would show through the new rows. The closing stretch is an entry without a widget.
    while (QLayoutItem* entry = search_scroll_layout->takeAt(0)) {
        if (QWidget* widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    if (search_text.isEmpty()) return;

    ensure_catalogue_index();
    const CatalogueIndex* index = ready_catalogue_index();
    auto find = [&](const QString& kind) {
        // A null index means that the channels are searched directly, with the same kind, text and
        // limit, so the rows below need not know which way was taken.
        return index != nullptr ? index->search(kind, search_text, kStripLimit)
                                : search_catalogue(channels, kind, search_text, kStripLimit);
    };
    const SearchHits live = find(QStringLiteral("live"));
    const SearchHits movies = find(QStringLiteral("movie"));
    const SearchHits series = find(QStringLiteral("series_stub"));

    // The search box, where the keyboard is while typing, says what the page shows, so a screen reader user
    // hears the outcome of each keystroke as well as a sighted person sees it.
    QStringList summary;
    if (live.total == 0 && movies.total == 0 && series.total == 0) {
        auto* none = new QLabel(QStringLiteral("No results found."), search_scroll_content);
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #A0A0A0; font-size: 18px; margin-top: 50px;"));
        search_scroll_layout->addWidget(none);
        summary << none->text();
    } else {
        const auto add = [&](const QString& title, const SearchHits& hits, bool is_live) {
            // A kind without hits gets neither a row nor a place in the summary.
            if (hits.shown.isEmpty()) return;
            add_search_row(title, hits.shown, is_live, hits.total);
            summary << QStringLiteral("%1 (%2)").arg(spoken_title(title), QString::number(hits.total));
        };
        add(QStringLiteral("📺 Live TV Results"), live, true);
        add(QStringLiteral("🎬 Movie Results"), movies, false);
        add(QStringLiteral("🎞 Series Results"), series, false);
    }
    // Takes the spare height so that few rows stay at the top; it has to come after them.
    search_scroll_layout->addStretch(1);
    // Set once, after all kinds are in: 3 live, no movie and 12 series hits read "Live TV Results
    // (3), Series Results (12)".
    search_input->setAccessibleDescription(summary.join(QStringLiteral(", ")));
}

void UI::add_search_row(const QString& title, const ChannelList& items, bool is_live, qsizetype total) {
    if (items.isEmpty()) return;
    // A negative total stands for "not known": the header then counts the items passed in.
    if (total < 0) total = items.size();

    auto* row = new QWidget(search_scroll_content);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QLabel(QStringLiteral("%1 (%2)").arg(title, QString::number(total)), row);
    header->setAccessibleName(QStringLiteral("%1 (%2)").arg(spoken_title(title), QString::number(total)));
    QFont header_font(QStringLiteral("Segoe UI"), 18);
    header_font.setBold(true);
    header->setFont(header_font);
    header->setStyleSheet(QStringLiteral("color: white; margin-bottom: 5px;"));
    layout->addWidget(header);

    auto* strip = new ListView(row);
    strip->setFixedHeight(is_live ? kLiveStripHeight : kPosterStripHeight);
    strip->setViewMode(QListView::IconMode);
    strip->setFlow(QListView::LeftToRight);
    // Icon mode would by default wrap the items into further lines, below the fixed height, and
    // let them be dragged about; these two calls keep one still line that scrolls sideways.
    strip->setWrapping(false);
    strip->setMovement(QListView::Static);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    strip->setMouseTracking(true);
    strip->setAccessibleName(spoken_title(title));
    if (is_live) {
        strip->setItemDelegate(new LiveChannelDelegate(strip, favorites));
        connect(strip, &QListView::clicked, this, &UI::on_live_item_click);
        // Enter and a click end in the same handler, here and for the posters below, so a change
        // to how an item opens belongs in that handler.
        open_on_enter(strip, [this](const QModelIndex& index) { on_live_item_click(index); });
    } else {
        strip->setItemDelegate(new PosterDelegate(strip, favorites, watched_episodes, resume_data));
        connect(strip, &QListView::clicked, this, &UI::on_grid_item_click);
        open_on_enter(strip, [this](const QModelIndex& index) { on_grid_item_click(index); });
    }
    // Without this policy the view does not emit the signal connected next.
    strip->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(strip, &QWidget::customContextMenuRequested, this, &UI::show_context_menu);
    // first() must not be asked for more than the list holds, hence the smaller number: 12 items
    // give 12, 80 give 50.
    strip->setModel(make_record_model(items.first(std::min<qsizetype>(items.size(), kStripLimit)), !is_live, strip,
                                      [this](const Channel& record) { return row_description(record); }));
    layout->addWidget(strip);

    search_scroll_layout->addWidget(row);
}

}  // namespace velto
