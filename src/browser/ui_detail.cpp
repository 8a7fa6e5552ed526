/*
 * Builds the detail page and fills it for one opened record. handle_detail_view shows at once what
 * the record itself holds; for a playlist that is all, while other catalogues start a detached
 * thread for a movie or series. A movie's answer comes back through the relay to
 * finish_vod_info_load, which passes it to update_detail_metadata only if it still belongs to the
 * page. detail_channel and detail_request decide that, so both must be set before a load starts.
 */
#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <thread>

#include "browser/detail_rules.h"
#include "browser/ui.h"
#include "images/image_loader.h"
#include "player/elided_label.h"
#include "player/wrapped_label.h"
#include "shell/log.h"

namespace velto {
namespace {

// The star is drawn, not read: a screen reader would say "star" before every rating.
void show_rating(QLabel* label, const QString& value) {
    label->setText(QStringLiteral("Rating: ⭐ %1/10").arg(value));
    label->setAccessibleName(QStringLiteral("Rating: %1/10").arg(value));
}

// One line of the server's data (a category, a genre list): cut to the room there is rather than widening the page.
QLabel* make_line(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new ElidedLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// Shared by the page setup and set_favorite_button, so the button's first text matches the one it
// returns to after a removal.
const QString kAddFavorite = QStringLiteral("☆ ADD TO FAVORITE");
const QString kRemoveFavorite = QStringLiteral("★ REMOVE FAVORITE");

}  // namespace

// Lays out the back button above a row of poster and details. The texts set here are placeholders
// that handle_detail_view replaces.
void UI::setup_detail_page_ui() {
    auto* layout = new QVBoxLayout(detail_page);
    layout->setContentsMargins(50, 50, 50, 50);

    auto* top_bar = new QHBoxLayout();
    detail_back_btn = new QPushButton(QStringLiteral("← Back"), detail_page);
    detail_back_btn->setFixedSize(100, 40);
    detail_back_btn->setCursor(Qt::PointingHandCursor);
    detail_back_btn->setAccessibleName(QStringLiteral("Back"));
    connect(detail_back_btn, &QPushButton::clicked, this, &UI::stop_and_back);
    top_bar->addWidget(detail_back_btn);
    top_bar->addStretch(1);
    layout->addLayout(top_bar);

    auto* content = new QHBoxLayout();
    detail_poster = new QLabel(detail_page);
    // The poster callback reads this fixed size to scale and cut the picture, so a change here
    // carries over to it.
    detail_poster->setFixedSize(300, 450);
    detail_poster->setAlignment(Qt::AlignCenter);
    detail_poster->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 10); border-radius: 15px;"));
    detail_poster->setAccessibleName(QStringLiteral("Poster"));
    content->addWidget(detail_poster, 0, Qt::AlignTop);

    auto* info = new QVBoxLayout();
    info->setContentsMargins(30, 0, 0, 0);
    info->setSpacing(15);
    // The server's names and plots are shown as written: read as rich text, a tag in one would be drawn, and an
    // image tag would have the label read a local file on the GUI thread. They wrap, a word longer than the
    // line included, rather than widen the window.
    detail_title = new WrappedLabel(QStringLiteral("Title"), detail_page);
    detail_title->setTextFormat(Qt::PlainText);
    QFont title_font(QStringLiteral("Segoe UI"), 32);
    title_font.setBold(true);
    detail_title->setFont(title_font);
    detail_title->setStyleSheet(QStringLiteral("color: white;"));
    detail_meta = make_line(QStringLiteral("Type | Category"),
                            QStringLiteral("color: rgba(255, 255, 255, 0.6); font-size: 16px;"), detail_page);
    detail_genre = make_line(QStringLiteral("Genre: ..."),
                             QStringLiteral("color: #E2B22D; font-size: 14px; font-weight: bold;"), detail_page);
    detail_rating = make_line(QStringLiteral("Rating: ..."),
                              QStringLiteral("color: #4CAF50; font-size: 14px; font-weight: bold;"), detail_page);
    detail_added = make_line(QStringLiteral("Added: ..."),
                             QStringLiteral("color: rgba(255, 255, 255, 0.5); font-size: 14px;"), detail_page);
    detail_plot = new WrappedLabel(QStringLiteral("Plot"), detail_page);
    detail_plot->setTextFormat(Qt::PlainText);
    detail_plot->setStyleSheet(
        QStringLiteral("color: rgba(255, 255, 255, 0.8); font-size: 15px; margin-top: 10px; line-height: 140%;"));
    // Caps a long plot at 200 pixels so it cannot push the buttons off the page.
    detail_plot->setMaximumHeight(200);
    detail_plot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label : {detail_title, detail_meta, detail_genre, detail_rating, detail_added, detail_plot})
        info->addWidget(label);
    // The stretch takes the spare height, which keeps the buttons at the bottom whatever the
    // length of the texts.
    info->addStretch(1);

    auto* buttons = new QHBoxLayout();
    detail_play_btn = new QPushButton(QStringLiteral("▶ PLAY NOW"), detail_page);
    detail_play_btn->setFixedSize(180, 50);
    detail_play_btn->setCursor(Qt::PointingHandCursor);
    detail_play_btn->setStyleSheet(
        QStringLiteral("background: #E2B22D; color: #000; font-weight: bold; border-radius: 25px;"));
    detail_play_btn->setAccessibleName(QStringLiteral("Play now"));
    connect(detail_play_btn, &QPushButton::clicked, this, &UI::play_current_details);
    buttons->addWidget(detail_play_btn);
    detail_fav_btn = new QPushButton(kAddFavorite, detail_page);
    detail_fav_btn->setFixedSize(220, 50);
    detail_fav_btn->setCursor(Qt::PointingHandCursor);
    detail_fav_btn->setStyleSheet(
        QStringLiteral("background: rgba(255,255,255,20); color: white; border-radius: 25px;"));
    detail_fav_btn->setAccessibleName(QStringLiteral("Add to favorites"));
    connect(detail_fav_btn, &QPushButton::clicked, this, &UI::toggle_favorite_details);
    buttons->addWidget(detail_fav_btn);
    buttons->addStretch(1);
    info->addLayout(buttons);

    content->addLayout(info, 1);
    layout->addLayout(content, 1);
}

namespace {

// Writes both texts from one flag, so what is drawn and what is read aloud cannot disagree.
void set_favorite_button(QPushButton* button, bool favorite) {
    button->setText(favorite ? kRemoveFavorite : kAddFavorite);
    button->setAccessibleName(favorite ? QStringLiteral("Remove from favorites") : QStringLiteral("Add to favorites"));
}

}  // namespace

// Opens a record's page. The order matters: the record is stored first, the known fields are
// filled next, and the slow load starts last, when its answer already has something to be compared
// with.
void UI::handle_detail_view(const ChannelPtr& channel) {
    if (!channel) return;
    current_channel = channel;
    // Set before the picture and details are requested, because their answers are accepted only
    // for this record.
    detail_channel = channel;

    follow_category_of(channel);
    const QString group = channel->group();

    content_stack->setCurrentWidget(detail_page);
    sidebar_frame->hide();
    focus_page(detail_page);

    // A series is remembered by its id; for any other type the id is cleared, so that of an
    // earlier series does not linger.
    const bool is_series = channel->stream_type() == QLatin1String("series_stub");
    if (is_series)
        current_series_id = detail_value_text(channel->stream_id());
    else
        current_series_id.clear();

    detail_title->setText(channel->name());
    detail_meta->setText(QStringLiteral("Type: %1 | Group: %2").arg(type_word(channel->stream_type()), group));
    // The picture itself says nothing to a screen reader, so the record's name is attached to it.
    detail_poster->setAccessibleDescription(channel->name());

    const QString logo = channel->logo().value_or(QString());
    if (logo.isEmpty()) {
        detail_poster->clear();
        detail_poster->setText(QStringLiteral("No Image"));
    } else {
        // A weak pointer lets a waiting picture request outlive the record without keeping it in
        // memory. Once its last owner is gone, lock() gives null and the answer is dropped.
        const std::weak_ptr<const Channel> opened = channel;
        image_loader->load_image(logo, detail_poster, [this, opened](const QPixmap& picture) {
            // Only the record last opened here may fill the poster; an older answer is dropped.
            const ChannelPtr record = opened.lock();
            if (!record || record != detail_channel) return;
            if (picture.isNull()) {
                detail_poster->setText(QStringLiteral("No Image"));
                return;
            }
            // Expanding covers the label on both sides and overshoots on one. A 600x600 picture
            // becomes 450x450 for the 300x450 label, and the cut then starts at x = (450 - 300) /
            // 2 = 75 and y = 0.
            const QSize size = detail_poster->size();
            const QPixmap scaled = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // Cut to the label from the middle, so the picture covers it without spilling over.
            detail_poster->setPixmap(scaled.copy((scaled.width() - size.width()) / 2,
                                                 (scaled.height() - size.height()) / 2, size.width(), size.height()));
        });
    }

    // Favorites are looked up by the masked URL, so the raw URL would not serve as a key here.
    set_favorite_button(detail_fav_btn, favorites.contains(mask_credentials(channel->url())));

    if (catalogue_kind == login_kind_m3u) {
        // A playlist entry has no server behind it to ask for details: the page shows what the entry holds.
        detail_genre->setText(QStringLiteral("Genre: %1").arg(group));
        show_rating(detail_rating, QStringLiteral("N/A"));
        // An added value of zero or less counts as no date and shows "Unknown".
        detail_added->setText(QStringLiteral("Date Added: %1")
                                  .arg(channel->added() > 0 ? detail_date_text(QVariant(), channel->added())
                                                            : QStringLiteral("Unknown")));
        detail_plot->setText(channel->plot().value_or(QStringLiteral("No description available.")));
        return;
    }

    detail_genre->setText(QStringLiteral("Genre: Loading..."));
    detail_rating->setText(QStringLiteral("Rating: Loading..."));
    // An earlier show_rating call left its own accessible name behind; without this line a screen
    // reader would still announce the previous record's rating.
    detail_rating->setAccessibleName(detail_rating->text());
    detail_added->setText(QStringLiteral("Date Added: Loading..."));
    detail_plot->setText(QStringLiteral("Loading description..."));

    const auto [server, username, password] = get_creds();
    // Each opening that gets this far takes a new number. If the same movie is opened as 4 and
    // again as 5, a late answer to 4 matches the record but not the number, and is dropped.
    const quint64 request = ++detail_request;
    if (channel->stream_type() == QLatin1String("movie")) {
        // std::thread copies its arguments, so the worker owns its strings, the relay and the
        // record, and none of them dangle when this method returns. Detaching keeps the GUI thread
        // from waiting for the server.
        std::thread(&UI::_parse_thread_vod_info, relay_, server, username, password,
                    detail_value_text(channel->stream_id()), channel, request)
            .detach();
    } else if (is_series) {
        log_line(QStringLiteral("DEBUG: Triggering series info fetch for %1").arg(channel->name()));
        // Emptied before the fetch, so the previous series' data is not taken for this one's.
        current_series_data.clear();
        // The id to fetch is worked out from the URL and the login; when none comes out, no thread
        // is started.
        if (const std::optional<QString> series_id = series_stub_id(channel->url(), server, username, password))
            std::thread(&UI::_parse_thread_series_info, relay_, server, username, password, *series_id, channel->name(),
                        request)
                .detach();
    }
}

// Runs on the worker thread and has no window to touch: it is given all it needs as arguments and
// answers through the relay. A failed load still posts, with an empty map, so the "Loading" texts
// get replaced.
void UI::_parse_thread_vod_info(const std::shared_ptr<SignalRelay>& relay, const QString& server,
                                const QString& username, const QString& password, const QString& stream_id,
                                const ChannelPtr& channel, quint64 request) {
    QVariantMap info;
    try {
        info = parse_vod_info(server, username, password, stream_id).value_or(QVariantMap());
    } catch (...) {
        log_line(QStringLiteral("Error fetching VOD Info: the load ended unexpectedly"));
        info.clear();
    }
    // The lambda captures locals by reference, so it has to run before post returns.
    relay->post([&](WorkerSignals& carrier) { emit carrier.vod_info_finished(info, channel, request); });
}

// Gate between the worker's answer and the page: both the record and the request number must match
// the current opening.
void UI::finish_vod_info_load(const QVariantMap& info, const ChannelPtr& channel, quint64 request) {
    // The page's record decides, not whatever played since: stepping to the next movie leaves the page as it was.
    // An earlier opening's answer (the same record opened again) is no longer wanted either.
    if (!channel || channel != detail_channel || request != detail_request) {
        log_line(QStringLiteral("DEBUG: Dropped the details of %1, which is no longer open")
                     .arg(channel ? channel->name() : QString()));
        return;
    }
    update_detail_metadata(info, channel);
}

// Writes the fetched values over the "Loading" texts. Each field has its own fallback, so a
// partial answer still fills the page: "N/A" for the rating, the record's group for the genre, a
// fixed sentence for the plot.
void UI::update_detail_metadata(const QVariantMap& info, const ChannelPtr& channel) {
    if (!channel) return;
    const QVariant rating = info.value(QStringLiteral("rating"));
    const QVariant genre = info.value(QStringLiteral("genre"));
    const QVariant plot = info.value(QStringLiteral("plot"));
    show_rating(detail_rating, detail_present(rating) ? detail_value_text(rating) : QStringLiteral("N/A"));
    detail_genre->setText(
        QStringLiteral("Genre: %1").arg(detail_present(genre) ? detail_value_text(genre) : channel->group()));
    // The record's own added value goes along with the server's release date, so the date text has
    // both to draw on.
    detail_added->setText(QStringLiteral("Date Added: %1")
                              .arg(detail_date_text(info.value(QStringLiteral("releasedate")), channel->added())));
    detail_plot->setText(detail_present(plot) ? detail_value_text(plot) : QStringLiteral("No description available."));
    // repaint draws at once instead of waiting for the next paint event.
    for (QLabel* label : {detail_rating, detail_genre, detail_added, detail_plot}) label->repaint();
    // User input is held back so that no click is handled in the middle of this call. Other queued
    // events can still run and change the page, so keep this step last.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void UI::toggle_favorite_details() {
    if (!detail_channel) return;
    toggle_favorite(detail_channel);
    // The state is read back from favorites rather than flipped, so the button shows what is
    // really stored.
    set_favorite_button(detail_fav_btn, favorites.contains(mask_credentials(detail_channel->url())));
}

}  // namespace velto
