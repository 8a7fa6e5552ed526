#include <QTest>

#include "browser/catalogue_view.h"

using namespace velto;

namespace {

ChannelPtr make(const QString& name, const QString& type, const QString& group, qint64 added, int id = 0) {
    const QString url = QStringLiteral("http://h:8080/%1/user/secret/%2.ts").arg(type).arg(id);
    return std::make_shared<const Channel>(name, url, group, std::nullopt, type, added, id);
}

QStringList names(const ChannelList& list) {
    QStringList out;
    for (const ChannelPtr& c : list) out << c->name();
    return out;
}

}  // namespace

class TestCatalogueView : public QObject {
    Q_OBJECT
private slots:
    void counts_per_view_and_code_point_order() {
        const ChannelList catalogue{
            make("a", "movie", "alpha", 0, 1),
            make("b", "movie", "Zulu", 0, 2),
            make("c", "movie", "Action", 0, 3),
            make("d", "movie", "Zulu", 0, 4),
            make("e", "live", "News", 0, 5),
            make("f", "series_stub", "Zulu", 0, 6),
            make("g", "movie", "10", 0, 7),
            make("h", "movie", "9", 0, 8),
            make("i", "movie", "Kids (Cartoons)", 0, 9),
        };
        const QSet<QString> favorites{mask_credentials(catalogue[1]->url()), mask_credentials(catalogue[4]->url())};
        const QStringList recent{mask_credentials(catalogue[3]->url()), mask_credentials(catalogue[5]->url()),
                                 QStringLiteral("http://h:8080/series/user/***/999.mkv")};

        const CategoryCounts movies = count_categories(catalogue, QStringLiteral("movie"), {&favorites, &recent});
        QCOMPARE(movies.total, 7);
        QCOMPARE(movies.favorites, 1);        // the live favorite counts in no movie row
        QCOMPARE(movies.recently_viewed, 1);  // the series item and the unknown episode neither
        QList<QPair<QString, int>> expected{{"10", 1},   {"9", 1},    {"Action", 1}, {"Kids (Cartoons)", 1},
                                            {"Zulu", 2}, {"alpha", 1}};
        QCOMPARE(movies.groups, expected);

        const CategoryCounts home = count_categories(catalogue, QStringLiteral("home"), {&favorites, &recent});
        QCOMPARE(home.total, 0);
        QCOMPARE(home.favorites, 0);
        QCOMPARE(home.recently_viewed, 0);
        QVERIFY(home.groups.isEmpty());
    }

    void code_points_beyond_the_basic_plane_sort_after_it() {
        // In UTF-16 a surrogate pair (U+1F3AC) compares below U+FF21; by code point it is above.
        const ChannelList catalogue{make("a", "movie", QString::fromUtf8("\xF0\x9F\x8E\xAC"), 0, 1),
                                    make("b", "movie", QString::fromUtf8("\xEF\xBC\xA1"), 0, 2)};
        const CategoryCounts counts = count_categories(catalogue, QStringLiteral("movie"), {});
        QCOMPARE(counts.groups.at(0).first, QString::fromUtf8("\xEF\xBC\xA1"));
    }

    void filter_caps_before_sorting_and_sorts_stably() {
        ChannelList catalogue;
        for (int i = 0; i < 1000; ++i) catalogue << make(QStringLiteral("m%1").arg(i), "movie", "G", i % 7, i);
        const ChannelList shown = filter_catalogue(catalogue, QStringLiteral("movie"), QStringLiteral("All"), {}, {});
        QCOMPARE(shown.size(), 200);
        // Exactly the first 200 records, newest first, equal `added` values in catalogue order.
        QSet<QString> first200;
        for (int i = 0; i < 200; ++i) first200 << catalogue[i]->name();
        for (const ChannelPtr& c : shown) QVERIFY(first200.contains(c->name()));
        for (int i = 1; i < shown.size(); ++i) {
            QVERIFY(shown[i - 1]->added() >= shown[i]->added());
            if (shown[i - 1]->added() == shown[i]->added())
                QVERIFY(shown[i - 1]->name().mid(1).toInt() < shown[i]->name().mid(1).toInt());
        }
        QVERIFY(shown.first().get() == catalogue[6].get());  // shared, not copied
    }

    void filter_by_category_search_and_marks_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("exact group") << "live"
                                     << "News"
                                     << "" << QStringList{"Sports News", "News 24"};
        QTest::newRow("group with parenthesis") << "movie"
                                                << "Kids (Cartoons)"
                                                << "" << QStringList{"Toon"};
        QTest::newRow("group prefix is not a match") << "movie"
                                                     << "Kids"
                                                     << "" << QStringList{};
        QTest::newRow("search lower-cased name") << "live"
                                                 << "All"
                                                 << "news" << QStringList{"Sports News", "News 24"};
        QTest::newRow("favorites of the view") << "live"
                                               << "Favorites"
                                               << "" << QStringList{"News 24"};
        QTest::newRow("recent in list order") << "live"
                                              << "Recently Viewed"
                                              << "" << QStringList{"Weather", "News 24"};
        QTest::newRow("recent and search") << "live"
                                           << "Recently Viewed"
                                           << "wea" << QStringList{"Weather"};
        QTest::newRow("home matches nothing") << "home"
                                              << "All"
                                              << "" << QStringList{};
    }

    void filter_by_category_search_and_marks() {
        QFETCH(QString, view);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const ChannelList catalogue{
            make("News 24", "live", "News", 10, 1),     make("Weather", "live", "Info", 5, 2),
            make("Sports News", "live", "News", 20, 3), make("Toon", "movie", "Kids (Cartoons)", 0, 4),
            make("News Movie", "movie", "News", 0, 5),
        };
        const QSet<QString> favorites{mask_credentials(catalogue[0]->url()), mask_credentials(catalogue[4]->url())};
        const QStringList recent{mask_credentials(catalogue[1]->url()), mask_credentials(catalogue[0]->url())};
        QCOMPARE(names(filter_catalogue(catalogue, view, category, search, {&favorites, &recent})), expected);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueView)
#include "test_catalogue_view.moc"
