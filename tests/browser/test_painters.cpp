// The three item painters drawn into images at their real geometry, and how they ask for pictures.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

#include "browser/catalogue_items.h"
#include "browser/episode_delegate.h"
#include "browser/image_retry_gate.h"
#include "browser/item_paint.h"
#include "browser/live_channel_delegate.h"
#include "browser/marked_lists.h"
#include "browser/poster_delegate.h"
#include "images/image_loader.h"
#include "local_provider.h"
#include "player/elided_label.h"
#include "player/text_cut.h"
#include "player/wrapped_label.h"
#include "shell/app_config.h"

using namespace velto;
using namespace velto::testing;

namespace {

const QColor kCanvas(0, 0, 0);
const QColor kPlaceholder(0x11, 0x0B, 0x1C);
const QColor kRed(0xFF, 0x00, 0x00);

bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(QColor c) { return c.name(); }

ChannelPtr record(const QString& name, const QString& url, const QString& group = QStringLiteral("G"),
                  const std::optional<QString>& logo = std::nullopt, const QVariant& id = QVariant(),
                  const std::optional<QString>& plot = std::nullopt,
                  const std::optional<QString>& duration = std::nullopt) {
    return std::make_shared<const Channel>(name, url, group, logo, QStringLiteral("movie"), 0, id, QVariant(), plot,
                                           QVariant(), duration);
}

// Paints row `row` of `view` with its delegate into a canvas, the item at `rect`.
QImage paint_row(QListView& view, int row, const QRect& rect, QStyle::State state = QStyle::State_Enabled) {
    QImage canvas(rect.right() + 30, rect.bottom() + 30, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kCanvas);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = rect;
    option.state = state;
    QPainter painter(&canvas);
    view.itemDelegate()->paint(&painter, option, view.model()->index(row, 0));
    return canvas;
}

// Pixels of `box` that differ from `colour`.
int pixels_unlike(const QImage& image, const QRect& box, QColor colour) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (!near(image.pixelColor(x, y), colour, 8)) ++n;
    return n;
}

// Pixels of the same region in two images that differ.
int differences(const QImage& a, const QImage& b, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// `image` with `box` filled by `background` and `text` drawn into it as the painters draw text.
QImage with_text(QImage image, const QRect& box, QColor background, const QFont& font, QColor colour, int flags,
                 const QString& text) {
    QPainter painter(&image);
    painter.fillRect(box, background);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, flags, text);
    return image;
}

bool wait_for_idle_loader() {
    return QTest::qWaitFor([] { return ImageLoader::instance().pending_fetches() == 0; }, 15000);
}

}  // namespace

class TestPainters : public QObject {
    Q_OBJECT

    LocalProvider provider;
    QSet<QString> favorites;
    QSet<QString> watched;
    QJsonObject resume;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(load_app_config(QProcessEnvironment::systemEnvironment(), &error), qPrintable(error));
        QVERIFY(provider.start());
    }

    void live_rows_alternate_number_and_star() {
        const ChannelPtr first = record("Channel One", provider.stream_url("live", "1", "ts"));
        const ChannelPtr second = record("Channel Two", provider.stream_url("live", "2", "ts"));
        favorites = {marked_key(*second)};
        QListView view;
        view.setModel(make_record_model({first, second, first}, false, &view));
        view.setItemDelegate(new LiveChannelDelegate(&view, favorites));
        QCOMPARE(view.itemDelegate()->sizeHint({}, view.model()->index(0, 0)), QSize(300, 60));

        const QRect r(5, 7, 300, 60);
        const QImage even = paint_row(view, 0, r);
        const QImage odd = paint_row(view, 1, r);
        QCOMPARE(describe(even.pixelColor(r.left() + 2, r.top() + 2)), QStringLiteral("#1a1231"));
        QCOMPARE(describe(odd.pixelColor(r.left() + 2, r.top() + 2)), QStringLiteral("#150d26"));
        QCOMPARE(describe(paint_row(view, 0, r, QStyle::State_Enabled | QStyle::State_MouseOver)
                              .pixelColor(r.left() + 2, r.top() + 2)),
                 QStringLiteral("#24183e"));
        const QImage selected = paint_row(view, 2, r, QStyle::State_Enabled | QStyle::State_Selected);
        QCOMPARE(describe(selected.pixelColor(r.left() + 5, r.top() + 5)), QStringLiteral("#403060"));
        QCOMPARE(describe(selected.pixelColor(r.left(), r.center().y())), QStringLiteral("#e2b22d"));

        // Row numbers from 1, white 12 pt, left and vertically centred in their box.
        const QRect number_box(r.left() + 10, r.top(), 30, r.height());
        const QFont number_font(QStringLiteral("Segoe UI"), 12);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter;
        QCOMPARE(differences(even,
                             with_text(even, number_box, QColor(0x1A, 0x12, 0x31), number_font, Qt::white, flags,
                                       QStringLiteral("1")),
                             number_box),
                 0);
        QCOMPARE(differences(odd,
                             with_text(odd, number_box, QColor(0x15, 0x0D, 0x26), number_font, Qt::white, flags,
                                       QStringLiteral("2")),
                             number_box),
                 0);
        QVERIFY(differences(even,
                            with_text(even, number_box, QColor(0x1A, 0x12, 0x31), number_font, Qt::white, flags,
                                      QStringLiteral("2")),
                            number_box) > 0);

        // No logo address: the placeholder, centred 40 x 40 after the number box, and no request.
        const QRect logo(number_box.right() + 10, r.center().y() - 20, 40, 40);
        QCOMPARE(describe(even.pixelColor(logo.center())), QStringLiteral("#110b1c"));
        QCOMPARE(describe(even.pixelColor(logo.left() - 2, logo.center().y())), QStringLiteral("#1a1231"));
        QCOMPARE(ImageLoader::instance().pending_fetches(), 0);

        // The star shows for the favorite only, and follows the set at once.
        const QRect star(r.right() - 40, r.top(), 30, r.height());
        QCOMPARE(pixels_unlike(even, star, QColor(0x1A, 0x12, 0x31)), 0);
        QVERIFY(pixels_unlike(odd, star, QColor(0x15, 0x0D, 0x26)) > 20);
        favorites.insert(marked_key(*first));
        QVERIFY(pixels_unlike(paint_row(view, 0, r), star, QColor(0x1A, 0x12, 0x31)) > 20);
        favorites.clear();
    }

    void poster_progress_star_and_clipped_picture() {
        const QString picture = provider.server_url() + QStringLiteral("/images/movie/1000001.jpg");
        const ChannelPtr plain = record("Plain", provider.stream_url("movie", "1000001", "mp4"));
        const ChannelPtr stopped =
            record("Stopped at 30 of 120", provider.stream_url("movie", "1000002", "mp4"), "G", std::nullopt, 1000002);
        const ChannelPtr with_picture =
            record("With picture", provider.stream_url("movie", "1000003", "mp4"), "G", picture, 1000003);
        resume = QJsonObject{{"1000002", QJsonObject{{"pos", 1800000}, {"duration", 7200000}}}};
        favorites = {marked_key(*stopped)};
        QListView view;
        view.setModel(make_record_model({plain, stopped, with_picture}, true, &view));
        view.setItemDelegate(new PosterDelegate(&view, favorites, watched, resume));
        QCOMPARE(view.itemDelegate()->sizeHint({}, view.model()->index(0, 0)), QSize(160, 260));
        QCOMPARE(view.model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), stopped->name());
        QCOMPARE(view.model()->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("G"));

        const QRect r(3, 4, 160, 260);
        const QRect p(r.left() + 10, r.top() + 10, 140, 210);
        const QImage bare = paint_row(view, 0, r);
        const QImage marked = paint_row(view, 1, r);
        const int bar_y = p.bottom() - 3;
        // No background of its own, placeholder in the image box, no bar, no star.
        QVERIFY(near(bare.pixelColor(r.left() + 2, r.top() + 2), kCanvas, 0));
        QCOMPARE(describe(bare.pixelColor(p.center())), QStringLiteral("#110b1c"));
        QVERIFY(near(bare.pixelColor(p.left() + 10, bar_y), kPlaceholder));
        // A quarter of 140 px: 35 px of red along the bottom of the picture.
        for (int x = p.left() + 4; x <= p.left() + 31; ++x)
            QVERIFY2(near(marked.pixelColor(x, bar_y), kRed), qPrintable(QString::number(x)));
        for (int x = p.left() + 38; x <= p.right() - 4; ++x) QVERIFY(near(marked.pixelColor(x, bar_y), kPlaceholder));
        QVERIFY(near(marked.pixelColor(p.left() + 10, bar_y - 6), kPlaceholder));
        // The favorite's dark disc in the corner darkens the placeholder; the plain poster has none.
        const QPoint disc(p.left() + 5 + 4, p.top() + 5 + 14);
        QVERIFY(near(marked.pixelColor(disc), QColor(7, 4, 11), 3));
        QVERIFY(near(bare.pixelColor(disc), kPlaceholder, 0));
        // Selected and hovered tiles get their rounded background.
        QCOMPARE(describe(paint_row(view, 0, r, QStyle::State_Selected).pixelColor(r.left() + 5, r.top() + 5)),
                 QStringLiteral("#3a2a5e"));
        QCOMPARE(describe(paint_row(view, 0, r, QStyle::State_MouseOver).pixelColor(r.left() + 5, r.top() + 5)),
                 QStringLiteral("#24183e"));

        // A picture in the memory cache covers the box and is cut to it, rounded corners included.
        bool arrived = false;
        ImageLoader::instance().load_image(picture, nullptr,
                                           [&](const QPixmap& pixmap) { arrived = !pixmap.isNull(); });
        QTRY_VERIFY_WITH_TIMEOUT(arrived, 15000);
        const QImage drawn = paint_row(view, 2, r);
        QVERIFY(!near(drawn.pixelColor(p.center()), kPlaceholder, 2));
        QVERIFY(near(drawn.pixelColor(p.left(), p.top()), kCanvas, 40));  // the rounded corner
        QVERIFY(near(drawn.pixelColor(p.left() - 1, p.center().y()), kCanvas, 0));
        QVERIFY(near(drawn.pixelColor(p.right() + 1, p.center().y()), kCanvas, 0));
        favorites.clear();
        resume = {};
    }

    void episode_watched_mark_meta_and_plot() {
        const ChannelPtr watched_one = record("Pilot", provider.stream_url("series", "ep1", "mp4"), "8.5", std::nullopt,
                                              QStringLiteral("ep1"), QString(), QString());
        const ChannelPtr described =
            record("Second", provider.stream_url("series", "ep2", "mp4"), "7.1", std::nullopt, QStringLiteral("ep2"),
                   QStringLiteral("A quiet start."), QStringLiteral("45:00"));
        watched = {QStringLiteral("ep1")};
        QListView view;
        view.setModel(make_record_model({watched_one, described}, false, &view));
        view.setItemDelegate(new EpisodeDelegate(&view, watched, resume));
        QCOMPARE(view.itemDelegate()->sizeHint({}, view.model()->index(0, 0)), QSize(800, 140));

        const QRect r(0, 0, 800, 140);
        const QRect m(r.left() + 10, r.center().y() - 45, 160, 90);
        const QImage first = paint_row(view, 0, r);
        const QImage second = paint_row(view, 1, r);
        QCOMPARE(describe(first.pixelColor(r.right() - 20, r.top() + 10)), QStringLiteral("#1a1231"));
        // Watched without a saved position: the whole width in red, and the tick on its dark disc.
        QVERIFY(near(first.pixelColor(m.left() + 3, m.bottom() - 3), kRed));
        QVERIFY(near(first.pixelColor(m.right() - 3, m.bottom() - 3), kRed));
        const QRect tick(m.right() - 25, m.top() + 5, 20, 20);
        QVERIFY(near(first.pixelColor(tick.left() + 2, tick.center().y()), QColor(7, 4, 11), 3));
        QVERIFY(pixels_unlike(first, tick.adjusted(5, 5, -5, -5), QColor(7, 4, 11)) > 0);
        QVERIFY(near(second.pixelColor(tick.left() + 2, tick.center().y()), kPlaceholder, 0));
        QVERIFY(near(second.pixelColor(m.left() + 3, m.bottom() - 3), kPlaceholder, 0));

        // Meta line and plot exactly as drawn from the expected texts.
        const QColor row_colour(0x1A, 0x12, 0x31);
        const QRect title(m.right() + 20, r.top() + 20, r.width() - 240, 30);
        const QRect meta(m.right() + 20, title.bottom() + 5, r.width() - 200, 20);
        const QRect plot(m.right() + 20, meta.bottom() + 5, r.width() - 220, 45);
        QFont meta_font(QStringLiteral("Segoe UI"), 11);
        meta_font.setBold(true);
        const int meta_flags = Qt::AlignLeft | Qt::AlignVCenter;
        const int plot_flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const QFont plot_font(QStringLiteral("Segoe UI"), 10);
        const QColor plot_colour(255, 255, 255, 153);
        QCOMPARE(differences(first,
                             with_text(first, meta, row_colour, meta_font, QColor(0xE2, 0xB2, 0x2D), meta_flags,
                                       QStringLiteral("⭐ 8.5")),
                             meta),
                 0);
        QCOMPARE(differences(second,
                             with_text(second, meta, row_colour, meta_font, QColor(0xE2, 0xB2, 0x2D), meta_flags,
                                       QStringLiteral("⭐ 7.1 | 45:00")),
                             meta),
                 0);
        QCOMPARE(differences(first,
                             with_text(first, plot, row_colour, plot_font, plot_colour, plot_flags,
                                       QStringLiteral("No description available.")),
                             plot),
                 0);
        QCOMPARE(differences(second,
                             with_text(second, plot, row_colour, plot_font, plot_colour, plot_flags,
                                       QStringLiteral("A quiet start.")),
                             plot),
                 0);
        watched.clear();
    }

    // A name too long for its box ends in "…" where the font it is drawn with runs out of room, so the whole
    // of what is drawn fits. Measured in the view's own (smaller) font, a poster title lost letters at both
    // ends and a live or episode title lost its end, "…" included.
    void long_titles_are_cut_to_their_box_data() {
        QTest::addColumn<int>("kind");  // 0 live row, 1 episode row, 2 poster tile
        QTest::addColumn<QRect>("item");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QColor>("background");
        const QColor row(0x1A, 0x12, 0x31);
        QTest::newRow("live row") << 0 << QRect(0, 0, 300, 60) << QRect(103, 0, 180, 60) << 12 << false
                                  << int(Qt::AlignLeft | Qt::AlignVCenter) << row;
        QTest::newRow("episode row") << 1 << QRect(0, 0, 800, 140) << QRect(189, 20, 560, 30) << 16 << true
                                     << int(Qt::AlignLeft | Qt::AlignBottom) << row;
        QTest::newRow("poster tile") << 2 << QRect(0, 0, 160, 260) << QRect(10, 224, 140, 30) << 10 << false
                                     << int(Qt::AlignHCenter | Qt::AlignBottom) << kCanvas;
    }

    void long_titles_are_cut_to_their_box() {
        QFETCH(int, kind);
        QFETCH(QRect, item);
        QFETCH(QRect, box);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(int, flags);
        QFETCH(QColor, background);
        const QString name = QStringLiteral(
            "The Forgotten Ωmega Island: Extended Director's Cut of the Long Night at the Harbour (2011) 4K UHD");
        const ChannelPtr long_named = record(name, provider.stream_url("movie", "77", "mp4"), "8.0", std::nullopt,
                                             QStringLiteral("77"), QStringLiteral("Plot."), QStringLiteral("90:00"));
        QListView view;
        view.setModel(make_record_model({long_named}, kind == 2, &view));
        if (kind == 0) view.setItemDelegate(new LiveChannelDelegate(&view, favorites));
        if (kind == 1) view.setItemDelegate(new EpisodeDelegate(&view, watched, resume));
        if (kind == 2) view.setItemDelegate(new PosterDelegate(&view, favorites, watched, resume));
        // The view's font is smaller than any drawn title, as in the window.
        QFont small = view.font();
        small.setPointSize(8);
        view.setFont(small);

        const QImage drawn = paint_row(view, 0, item);
        QFont font(QStringLiteral("Segoe UI"), points);
        font.setBold(bold);
        const QString expected = QFontMetrics(font, &drawn).elidedText(name, Qt::ElideRight, box.width());
        QVERIFY2(expected.endsWith(QChar(0x2026)) && expected.size() > 5, qPrintable(expected));
        QCOMPARE(differences(drawn, with_text(drawn, box, background, font, Qt::white, flags, expected), box), 0);

        // Drawn without any clip, that text's ink lies within a pixel of the box (a glyph may overhang by one).
        QImage free(drawn.width() + 200, drawn.height(), QImage::Format_ARGB32_Premultiplied);
        free.fill(background);
        {
            QPainter painter(&free);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(box.translated(100, 0), flags | Qt::TextDontClip, expected);
        }
        int first = -1, last = -1;
        for (int x = 0; x < free.width(); ++x)
            for (int y = box.top(); y <= box.bottom(); ++y)
                if (!near(free.pixelColor(x, y), background, 24)) {
                    if (first < 0) first = x - 100;
                    last = x - 100;
                    break;
                }
        QVERIFY2(first >= box.left() - 1 && last <= box.right() + 1,
                 qPrintable(QStringLiteral("ink from %1 to %2").arg(first).arg(last)));
    }

    // A server's name or plot can be megabytes long. Laying a text out costs time in its whole length, on every
    // paint; a tile with a name of two million characters took seconds. What is drawn is the same as for the
    // name's first thousand characters, which no tile can show whole anyway.
    void huge_texts_are_drawn_as_their_start_data() {
        QTest::addColumn<int>("kind");  // 0 live row, 1 episode row, 2 poster tile
        QTest::addColumn<QRect>("item");
        QTest::newRow("live row") << 0 << QRect(0, 0, 300, 60);
        QTest::newRow("episode row") << 1 << QRect(0, 0, 800, 140);
        QTest::newRow("poster tile") << 2 << QRect(0, 0, 160, 260);
    }

    void huge_texts_are_drawn_as_their_start() {
        QFETCH(int, kind);
        QFETCH(QRect, item);
        QString huge;
        while (huge.size() < 2'000'000) huge += QStringLiteral("Harbour night ");
        const QString start = huge.left(line_text_limit) + QChar(0x2026);
        const auto make = [&](const QString& text) {
            return record(text, provider.stream_url("movie", "77", "mp4"), "8.0", std::nullopt, QStringLiteral("77"),
                          text, QStringLiteral("90:00"));
        };
        // Each in a view of its own: a live row's number is its row's.
        QListView huge_view, start_view;
        for (auto [view, text] : {std::pair{&huge_view, huge}, std::pair{&start_view, start}}) {
            view->setModel(make_record_model({make(text)}, kind == 2, view));
            if (kind == 0) view->setItemDelegate(new LiveChannelDelegate(view, favorites));
            if (kind == 1) view->setItemDelegate(new EpisodeDelegate(view, watched, resume));
            if (kind == 2) view->setItemDelegate(new PosterDelegate(view, favorites, watched, resume));
        }

        QElapsedTimer clock;
        clock.start();
        QImage drawn;
        for (int i = 0; i < 5; ++i) drawn = paint_row(huge_view, 0, item);
        // A hang guard, not a speed target: five paints take milliseconds now and took many seconds before.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QCOMPARE(differences(drawn, paint_row(start_view, 0, item), item), 0);
    }

    // The labels of the detail page and the player's title bar: the same for their layouts and size hints,
    // while what screen readers read stays whole.
    void huge_texts_in_labels_are_laid_out_as_their_start() {
        QString huge;
        while (huge.size() < 2'000'000) huge += QStringLiteral("Harbour night ");
        ElidedLabel line(huge);
        WrappedLabel block(huge);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 3; ++i) {
            line.resize(400, 30);
            block.resize(600, 200);
            QImage canvas(600, 200, QImage::Format_ARGB32_Premultiplied);
            line.render(&canvas);
            block.render(&canvas);
            QVERIFY(block.sizeHint().width() > 0);
            QVERIFY(block.heightForWidth(600) > 0);
        }
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QCOMPARE(line.text(), huge);
        QCOMPARE(block.text(), huge);
        QVERIFY(line.shown_text().endsWith(QChar(0x2026)));
        QVERIFY(huge.startsWith(line.shown_text().chopped(1)));
    }

    void failing_picture_is_asked_again_only_after_the_interval() {
        const QString missing = provider.missing_image_url();
        const ChannelPtr channel = record("Broken logo", provider.stream_url("live", "9", "ts"), "G", missing);
        QListView view;
        QListView other;
        for (QListView* v : {&view, &other}) {
            v->setModel(make_record_model({channel}, false, v));
            v->setItemDelegate(new LiveChannelDelegate(v, favorites));
        }
        const QRect r(0, 0, 300, 60);
        item_paint::retry_gate().set_interval_for_testing(ImageRetryGate::default_interval_ms);
        provider.clear_request_log();

        // Painting many times while the fetch runs asks once.
        for (int i = 0; i < 5; ++i) (void)paint_row(view, 0, r);
        QVERIFY(wait_for_idle_loader());
        QCOMPARE(provider.request_count(QStringLiteral("missing.png")), 1);
        // After the failure, more paints of this and of another list ask for nothing within the interval.
        for (int i = 0; i < 5; ++i) {
            (void)paint_row(view, 0, r);
            (void)paint_row(other, 0, r);
        }
        QVERIFY(wait_for_idle_loader());
        QCOMPARE(provider.request_count(QStringLiteral("missing.png")), 1);
        QCOMPARE(describe(paint_row(view, 0, r).pixelColor(65, 30)), QStringLiteral("#110b1c"));

        item_paint::retry_gate().set_interval_for_testing(300);
        QTest::qWait(400);
        (void)paint_row(view, 0, r);
        (void)paint_row(other, 0, r);
        QVERIFY(wait_for_idle_loader());
        QCOMPARE(provider.request_count(QStringLiteral("missing.png")), 2);
        item_paint::retry_gate().set_interval_for_testing(ImageRetryGate::default_interval_ms);
    }

    void arriving_picture_repaints_the_list() {
        const QString picture = provider.server_url() + QStringLiteral("/images/live/77.png");
        const ChannelPtr channel = record("New logo", provider.stream_url("live", "77", "ts"), "G", picture);
        QListView view;
        view.setModel(make_record_model({channel}, false, &view));
        view.setItemDelegate(new LiveChannelDelegate(&view, favorites));
        view.resize(320, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The first paint finds no picture and asks for it; its arrival paints the row again with it.
        QTRY_VERIFY_WITH_TIMEOUT(ImageLoader::instance().cache().contains(picture), 15000);
        const QRect row = view.visualRect(view.model()->index(0, 0));
        const QRect logo(row.left() + 10 + 30 - 1 + 10, row.center().y() - 20, 40, 40);
        QTRY_VERIFY_WITH_TIMEOUT(!near(view.viewport()->grab().toImage().pixelColor(logo.center()), kPlaceholder, 2),
                                 5000);
    }
};

QTEST_MAIN(TestPainters)
#include "test_painters.moc"
