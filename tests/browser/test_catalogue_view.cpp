/*
 * Checks counting, filtering and searching of a catalogue in two forms: free functions that walk
 * the whole list, and a CatalogueIndex built once from that list. Small fixed catalogues pin down
 * the rules for order, caps and marks. A seeded random catalogue then runs both forms side by side
 * and demands the same records in the same order. Favorites and recently viewed items reach both
 * forms as pointers to collections of masked addresses, so the tests build those keys with
 * mask_credentials. An index answers for the list it was built from, so a changed catalogue needs
 * a new one.
 */
#include <QRandomGenerator>
#include <QTest>

#include "browser/catalogue_index.h"
#include "browser/catalogue_view.h"

using namespace velto;

namespace {

// The address holds the password in clear, so it has to go through mask_credentials before it can
// serve as a mark. Type and id together make the address: two records with the same type and id
// share one, and so share their marks.
ChannelPtr make(const QString& name, const QString& type, const QString& group, qint64 added, int id = 0) {
    const QString url = QStringLiteral("http://h:8080/%1/user/secret/%2.ts").arg(type).arg(id);
    return std::make_shared<const Channel>(name, url, group, std::nullopt, type, added, id);
}

// Compares results by name and order, which also makes a failed comparison readable. It
// dereferences every pointer, so the list must not contain an empty one.
QStringList names(const ChannelList& list) {
    QStringList out;
    for (const ChannelPtr& c : list) out << c->name();
    return out;
}

}  // namespace

// The slots share no members; each test builds its own catalogue, so they don't depend on the
// order they run in.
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
        // Marks the movie "b" and the live channel "e".
        const QSet<QString> favorites{mask_credentials(catalogue[1]->url()), mask_credentials(catalogue[4]->url())};
        // Holds the movie "d", the series item "f" and an address that no record has, so just one
        // of the three may count for movies.
        const QStringList recent{mask_credentials(catalogue[3]->url()), mask_credentials(catalogue[5]->url()),
                                 QStringLiteral("http://h:8080/series/user/***/999.mkv")};

        const CategoryCounts movies = count_categories(catalogue, QStringLiteral("movie"), {&favorites, &recent});
        // Nine records less the live "e" and the series item "f".
        QCOMPARE(movies.total, 7);
        QCOMPARE(movies.favorites, 1);        // the live favorite counts in no movie row
        QCOMPARE(movies.recently_viewed, 1);  // the series item and the unknown episode neither
        // Group names compare as text by code point: digits, then upper case, then lower case. So
        // "10" comes before "9", because "1" is below "9", and "Zulu" comes before "alpha".
        QList<QPair<QString, int>> expected{{"10", 1},   {"9", 1},    {"Action", 1}, {"Kids (Cartoons)", 1},
                                            {"Zulu", 2}, {"alpha", 1}};
        QCOMPARE(movies.groups, expected);

        // No record has the type "home", so everything is zero even though marks are passed.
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
        // Groups are counted without any marks being passed. The expected first group belongs to
        // the second record, so plain catalogue order would fail as well.
        const CategoryCounts counts = count_categories(catalogue, QStringLiteral("movie"), {});
        QCOMPARE(counts.groups.at(0).first, QString::fromUtf8("\xEF\xBC\xA1"));
    }

    void filter_caps_before_sorting_and_sorts_stably() {
        ChannelList catalogue;
        // The added values run 0 to 6 over and over, which tells the two orders of work apart.
        // Sorting first would fill the 200 places with the 142 records of value 6 and 58 of value
        // 5, most of them from beyond record 199.
        for (int i = 0; i < 1000; ++i) catalogue << make(QStringLiteral("m%1").arg(i), "movie", "G", i % 7, i);
        const ChannelList shown = filter_catalogue(catalogue, QStringLiteral("movie"), QStringLiteral("All"), {}, {});
        QCOMPARE(shown.size(), 200);
        // Exactly the first 200 records, newest first, equal `added` values in catalogue order.
        QSet<QString> first200;
        for (int i = 0; i < 200; ++i) first200 << catalogue[i]->name();
        for (const ChannelPtr& c : shown) QVERIFY(first200.contains(c->name()));
        for (int i = 1; i < shown.size(); ++i) {
            // Equal values must keep catalogue order. The number after the "m" is the record's
            // place in the catalogue, so it has to rise within a run of ties.
            QVERIFY(shown[i - 1]->added() >= shown[i]->added());
            if (shown[i - 1]->added() == shown[i]->added())
                QVERIFY(shown[i - 1]->name().mid(1).toInt() < shown[i]->name().mid(1).toInt());
        }
        // Record 6 is the first one with the highest added value, 6 % 7 = 6. Comparing addresses
        // proves that the result holds the same object.
        QVERIFY(shown.first().get() == catalogue[6].get());  // shared, not copied
    }

    void filter_by_category_search_and_marks_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");

        // Newest first: "Sports News" was added at 20, "News 24" at 10. "News Movie" is in the
        // same group but belongs to another view.
        QTest::newRow("exact group") << "live"
                                     << "News"
                                     << "" << QStringList{"Sports News", "News 24"};
        QTest::newRow("group with parenthesis") << "movie"
                                                << "Kids (Cartoons)"
                                                << "" << QStringList{"Toon"};
        QTest::newRow("group prefix is not a match") << "movie"
                                                     << "Kids"
                                                     << "" << QStringList{};
        // The search text arrives in lower case already and is matched against the lower-cased
        // name, anywhere in it.
        QTest::newRow("search lower-cased name") << "live"
                                                 << "All"
                                                 << "news" << QStringList{"Sports News", "News 24"};
        // The other favorite is "News Movie", which the live view must leave out.
        QTest::newRow("favorites of the view") << "live"
                                               << "Favorites"
                                               << "" << QStringList{"News 24"};
        // "Weather" is older (5 against 10) but was viewed last, so the order of the recent list
        // replaces the newest-first sort here.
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
        // The index has to meet the same written expectations, so an error shared by both forms
        // can't hide behind their agreement.
        const CatalogueIndex index(catalogue);
        QCOMPARE(names(index.filter(view, category, search, {&favorites, &recent})), expected);
    }

    // The index must give exactly what walking the catalogue gives, for every view, category and search,
    // on a catalogue with the awkward cases: repeated URLs, names that differ only in case or in letters whose
    // lower case changes their length in UTF-8, matches that would run across two names, empty names.
    void index_matches_the_walk_everywhere() {
        // The fixed seed builds the same catalogue on every run, so a failure can be repeated.
        QRandomGenerator rng(7);
        const QStringList words{"News", "news", "SPORT", "Ärger", "straße",          "İstanbul", "ΣΟΦΙΑ",
                                "a",    "b",    "ab",    "",      "Kids (Cartoons)", "😀 Fun",    "x y"};
        // Some real groups carry the names of the special categories. Both forms must agree on
        // which meaning wins, and on the empty group name.
        const QStringList groups{"All", "Favorites", "Recently Viewed", "Kids (Cartoons)", "Zulu", "alpha",
                                 "",    "Ärger"};
        const QStringList types{"live", "movie", "series_stub", "other"};
        ChannelList catalogue;
        for (int i = 0; i < 3000; ++i) {
            QString name = words[rng.bounded(words.size())];
            if (rng.bounded(2)) name += words[rng.bounded(words.size())];
            const QString type = types[rng.bounded(types.size())];
            // With 3000 records and 2000 possible ids, repeats are certain.
            const int id = rng.bounded(2000);  // repeats: several records share one URL
            // About one record in five gets the bar-separated form. It leaves out the type, so
            // records of different views can share one address, and a single mark then counts in
            // several views.
            const QString url = rng.bounded(5) == 0
                                    ? QStringLiteral("http://h|||user|||secret|||%1").arg(id)
                                    : QStringLiteral("http://h:8080/%1/user/secret/%2.ts").arg(type).arg(id);
            catalogue << std::make_shared<const Channel>(name, url, groups[rng.bounded(groups.size())], std::nullopt,
                                                         type, rng.bounded(5), id);
        }
        catalogue << ChannelPtr();  // a hole in the list is skipped by both
        QSet<QString> favorites;
        QStringList recent;
        for (int i = 0; i < 200; ++i) {
            // The bound stops short of the empty pointer at index 3000, which would crash on the
            // next line.
            const ChannelPtr& c = catalogue[rng.bounded(3000)];
            favorites << mask_credentials(c->url());
            const QString key = mask_credentials(c->url());
            // Keeps the list free of repeats and at 50 at most, the shape that stored lists are
            // brought into when read.
            if (!recent.contains(key) && recent.size() < 50) recent << key;
        }
        // A favorite without a record must add nothing to either count.
        favorites << QStringLiteral("http://elsewhere/movie/u/***/1.mp4");
        const MarkedItems marked{&favorites, &recent};
        const CatalogueIndex index(catalogue);
        // built_from is how a stale index is told from a current one: one more entry, even an
        // empty pointer, must make it answer no.
        QVERIFY(index.built_from(catalogue));
        ChannelList grown = catalogue;
        grown << ChannelPtr();
        QVERIFY(!index.built_from(grown));

        const QStringList views{"live", "movie", "series_stub", "other", "home"};
        // Pairs such as "bn" really occur inside a joined name like "bNews", but they would also
        // appear where a name ending in "b" meets a next one starting with "N", which is no match.
        // "zz" matches no name.
        const QStringList searches{"",       "news", "a",     "ab", "ba",  "bn", "ä",
                                   "straße", "i̇",    "σοφια", "😀",  "x y", ")",  "zz"};
        QStringList categories = groups;
        // A category that no record has must give an empty list on both sides.
        categories << "Nope";
        for (const QString& view : views) {
            const CategoryCounts walked = count_categories(catalogue, view, marked);
            const CategoryCounts indexed = index.count_categories(view, marked);
            QCOMPARE(indexed.total, walked.total);
            QCOMPARE(indexed.favorites, walked.favorites);
            QCOMPARE(indexed.recently_viewed, walked.recently_viewed);
            QCOMPARE(indexed.groups, walked.groups);
            for (const QString& search : searches) {
                for (const QString& category : categories) {
                    // The limit of 3 makes the cap bite on small results too, so both forms must
                    // cut at the same point and not merely hold the same matches.
                    for (int limit : {200, 3}) {
                        const ChannelList a = filter_catalogue(catalogue, view, category, search, marked, limit);
                        const ChannelList b = index.filter(view, category, search, marked, limit);
                        // Compares the shared pointers, so both lists need the very same records
                        // in the same order; equal names would not be enough.
                        QVERIFY2(a == b, qPrintable(view + "/" + category + "/" + search));
                    }
                }
                // Only a non-empty text is compared for the search calls; the filter calls above
                // already cover the empty one.
                if (search.isEmpty()) continue;
                const SearchHits a = search_catalogue(catalogue, view, search);
                const SearchHits b = index.search(view, search);
                QCOMPARE(b.total, a.total);
                QVERIFY2(a.shown == b.shown, qPrintable(view + "/" + search));
            }
        }
    }

    void search_counts_every_match_but_keeps_the_first() {
        ChannelList catalogue;
        // 120 of the 130 names contain "SAGA", in capitals to exercise the lower-casing. The added
        // value rises with the index, so a newest-first sort would return the end of the list
        // instead of its start.
        for (int i = 0; i < 130; ++i)
            catalogue << make(i < 120 ? QStringLiteral("Star SAGA %1").arg(i) : QStringLiteral("Other %1").arg(i),
                              "movie", "G", i, i);
        // Matches the text but belongs to another view, so it must not raise the total to 121.
        catalogue << make("Saga Live", "live", "G", 0, 500);
        const CatalogueIndex index(catalogue);
        for (const SearchHits& hits : {search_catalogue(catalogue, "movie", "saga"), index.search("movie", "saga")}) {
            // The total counts past the cap: 120 found, 50 kept.
            QCOMPARE(hits.total, 120);
            QCOMPARE(hits.shown.size(), 50);
            for (int i = 0; i < 50; ++i) QVERIFY(hits.shown[i].get() == catalogue[i].get());  // catalogue order
        }
        QCOMPARE(index.search("movie", "other").total, 10);
        QCOMPARE(index.search("series_stub", "saga").total, 0);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueView)
#include "test_catalogue_view.moc"
