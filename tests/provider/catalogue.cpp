/*
 * Generates a synthetic Xtream catalogue: JSON category, stream and detail answers, an M3U
 * playlist and placeholder pictures. Titles and other details are drawn from a random stream
 * started from the seed, a section number and the item's index, so separate builders agree on an
 * item's title without sharing state. build_catalogue prepares the list bodies once;
 * series_info_body and vod_info_body take that catalogue later and work out one item on demand,
 * while m3u_plus_body needs only the shape, the server and the account. Remainders of the index
 * decide which items lack fields, carry ids as text or have unusual addresses, and demo mode
 * switches many of these variations off.
 */
#include "catalogue.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace velto::testing::detail {

namespace {

// Section numbers keep the random streams of the sections apart.
enum Section {
    kLive = 1,
    kMovie = 2,
    kSeries = 3,
    // The three category sections start no random stream; category_name uses them only to choose
    // the pool of names.
    kLiveCat = 4,
    kMovieCat = 5,
    kSeriesCat = 6,
    kSeriesInfo = 7,
    kVodInfo = 8
};

// A SplitMix64 generator. The whole state is one 64-bit number and the arithmetic wraps, so equal
// start states give equal sequences. It is cheap enough to create a new one for every item.
struct Rng {
    quint64 state;
    quint64 next() {
        state += 0x9E3779B97F4A7C15ULL;
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives a value from 0 to n - 1. n must be positive: zero would divide by zero, and a negative
    // n would turn into a huge unsigned divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
    template <std::size_t N>
    const char* pick(const std::array<const char*, N>& pool) {
        return pool[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }
};

// Mixes the three inputs into one start state. The index is multiplied by an odd constant, which
// maps different indexes to different 64-bit values, so two items of the same seed and section
// never start alike. An item can therefore be computed alone, in any order and on any thread.
Rng rng_for(quint32 seed, int section, qint64 index) {
    Rng r{(quint64(seed) << 32) ^ (quint64(section) << 56) ^ (quint64(index) * 0xD1B54A32D192ED03ULL)};
    r.next();
    return r;
}

// ---------------------------------------------------------------- JSON writing (UTF-8, fast)

class Out {
public:
    // The reserved size is only an estimate that saves reallocations; the buffer still grows when
    // the text turns out longer.
    explicit Out(qsizetype reserve = 0) { buf.reserve(reserve); }
    QByteArray buf;

    // The raw overloads copy text unchanged, so for JSON the caller has to supply the quotes and
    // make sure that nothing inside needs escaping. Text from the name pools goes through str
    // instead.
    void raw(const char* s) { buf.append(s); }
    void raw(QByteArrayView s) { buf.append(s); }
    void raw(const QByteArray& s) { buf.append(s); }
    void ch(char c) { buf.append(c); }
    void num(qint64 v) {
        // The longest qint64 takes 20 characters including the sign, so 24 are enough. to_chars
        // writes no terminating zero, hence the explicit length in the append.
        char tmp[24];
        auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf.append(tmp, res.ptr - tmp);
    }
    // The value comes in tenths to avoid floating point: 75 is written as 7.5 and 30 as 3.0. It
    // must not be negative, because the remainder would bring its own minus sign after the point.
    void dbl1(int tenths) {  // a decimal with one digit after the point
        num(tenths / 10);
        ch('.');
        num(tenths % 10);
    }
    // Writes a quoted JSON text. Only control bytes, quotes and backslashes are escaped; bytes
    // from 0x80 up pass through, so UTF-8 letters stay readable and whole. For a"b the loop copies
    // a, writes \" and sets run to 2, and the final append adds b.
    void str(QByteArrayView s) {
        ch('"');
        qsizetype run = 0;  // plain bytes are copied in runs, escapes one by one
        for (qsizetype i = 0; i < s.size(); ++i) {
            const auto u = static_cast<unsigned char>(s[i]);
            if (u >= 0x20 && u != '"' && u != '\\') continue;
            buf.append(s.sliced(run, i - run));
            run = i + 1;
            if (u == '"' || u == '\\') {
                ch('\\');
                ch(static_cast<char>(u));
            } else {
                static constexpr char hex[] = "0123456789abcdef";
                raw("\\u00");
                ch(hex[u >> 4]);
                ch(hex[u & 15]);
            }
        }
        // Copies what follows the last escape, which is the whole text when nothing had to be
        // escaped.
        buf.append(s.sliced(run));
        ch('"');
    }
    void numstr(qint64 v) {  // a number written as a JSON text
        ch('"');
        num(v);
        ch('"');
    }
};

// Writes the members of one object with the commas in the right places.
class Obj {
public:
    // The constructor opens the object and the destructor closes it, so the C++ scope decides
    // where the brace lands. An inner Obj has to end before the outer one gets its next key, and
    // the buffer may be taken only after the outermost Obj is gone.
    explicit Obj(Out& out) : o(out) { o.ch('{'); }
    ~Obj() { o.ch('}'); }
    // A copy would write a second closing brace when destroyed.
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    // Starts a member and returns the shared buffer, into which the caller must write exactly one
    // value. The key is not escaped, and its text is copied at once, so the pointer need not
    // outlive the call.
    Out& key(const char* k) {
        if (!first) o.ch(',');
        first = false;
        o.ch('"');
        o.raw(k);
        o.raw("\":");
        return o;
    }

private:
    Out& o;
    bool first = true;
};

// ---------------------------------------------------------------- names

constexpr std::array<const char*, 14> kCountries = {
    "UK| ", "FR| ", "DE: ", "ES - ", "IT| ", "PT| ", "NL: ", "PL| ", "JP| ", "US| ", "4K | ", "AR| ", "TR: ", "GR| "};
// Several entries mix scripts or hold emoji, so one visible character may take several bytes.
// Lengths of generated names are therefore counted in code points, not bytes.
constexpr std::array<const char*, 30> kBrands = {
    "Atlas",   "Nova",   "Eclipse",    "Horizon", "Zenith",     "Aurora",    "Meridian",     "Polaris",
    "Solaris", "Vortex", "Cascade",    "Lumière", "Ñandú",      "Sakura 桜", "北京 Beijing", "Москва",
    "Αθήνα",   "Ísland", "Çelik",      "Ümit",    "🎬 Premiere", "⚽ Goal",    "🎵 Hits",       "Örebro",
    "Señal",   "Kraków", "서울 Seoul", "Zürich",  "Ħamrun",     "Ōsaka"};
constexpr std::array<const char*, 16> kGenres = {"News",     "Sport",   "Cinema", "Kids",   "Music", "Docu",
                                                 "Nature",   "History", "Comedy", "Action", "Drama", "Weather",
                                                 "Business", "Travel",  "Food",   "Science"};
// Entries bring their own leading space because live_name appends them directly. The empty entry
// leaves one choice in ten without a suffix.
constexpr std::array<const char*, 10> kLiveSuffix = {" HD", " FHD",      " ᴴᴰ", " 4K",  " SD",
                                                     "",    " (Backup)", " +1", " UHD", " HEVC"};
// Padding for fit_length. No entry may be empty, or its loop could fail to make progress.
constexpr std::array<const char*, 6> kFiller = {" Channel",       " Network", " Television",
                                                " International", " Plus",    " Extra"};
// The order matters: demo mode draws from the first 20 entries only, which are plain English
// words, and the accented or foreign ones come after them.
constexpr std::array<const char*, 24> kAdjectives = {"Silent",   "Crimson",   "Last",     "Hidden",  "Broken", "Golden",
                                                     "Midnight", "Forgotten", "Electric", "Frozen",  "Wild",   "Secret",
                                                     "Distant",  "Burning",   "Hollow",   "Endless", "Velvet", "Iron",
                                                     "Paper",    "Glass",     "Étrange",  "Dunkle",  "Sombra", "Tiefe"};
// As with the adjectives, the first 20 entries serve demo mode and the names in other scripts must
// stay behind them.
constexpr std::array<const char*, 30> kNouns = {
    "Harbor",  "Empire",   "Garden",     "Signal",    "Kingdom",  "River",       "Promise", "Station",
    "Orchard", "Frontier", "Lighthouse", "Winter",    "Carnival", "Archive",     "Voyage",  "Mirror",
    "Island",  "Citadel",  "Horizon",    "Letter",    "東京物語", "사랑의 노래", "Любовь",  "Amélie",
    "Mañana",  "Straße",   "Ωmega",      "Café Noir", "Fjörður",  "Őszi Eső"};
constexpr std::array<const char*, 12> kSubtitles = {": The Return", ": Part II", ": Origins",    " – Director's Cut",
                                                    ": Reckoning",  " 🎬",        ": A New Dawn", ": Extended Edition",
                                                    " (Uncut)",     ": Legacy",  " – La Suite",  ": Kapitel Zwei"};

// category_name puts a country prefix in front of these, taken from a pool of 14, so the pairing
// shifts once the index passes 13.
constexpr std::array<const char*, 16> kLiveCatNames = {"News",
                                                       "Sports",
                                                       "Movies 24/7",
                                                       "Kids 🧸",
                                                       "Music",
                                                       "Documentaries",
                                                       "Entertainment",
                                                       "Religious",
                                                       "日本 チャンネル",
                                                       "Chaînes Françaises",
                                                       "Deportes en Vivo",
                                                       "Nachrichten",
                                                       "Ελληνικά",
                                                       "العربية",
                                                       "Türkçe Kanallar",
                                                       "Regional"};
constexpr std::array<const char*, 16> kVodCatNames = {
    "Action",      "Comedy",         "Drama",    "Horror",        "Science Fiction", "Animation",
    "Documentary", "Romance",        "Thriller", "Family",        "Films Français",  "Cine Español",
    "日本映画",    "Deutsche Filme", "4K UHD",   "New Releases ⭐"};
constexpr std::array<const char*, 16> kSeriesCatNames = {"Drama Series",      "Crime",
                                                         "Sitcoms",           "Reality",
                                                         "Anime アニメ",      "Kids Series",
                                                         "Séries Françaises", "Telenovelas",
                                                         "K-Drama 드라마",    "Documentary Series",
                                                         "Mini-Series",       "Sci-Fi & Fantasy",
                                                         "Netflix",           "Classic TV",
                                                         "Nordic Noir",       "Talk Shows"};

constexpr std::array<const char*, 8> kPlots = {
    "A retired cartographer discovers that the maps she drew decades ago describe places that do not exist yet.",
    "Two rival chefs must share one kitchen for a week when a storm closes the only road out of town.",
    "An engineer on a night train across Europe finds a letter addressed to someone who vanished in 1974.",
    "A small-town radio host starts receiving calls from listeners who describe tomorrow's news.",
    "Après la fermeture de l'usine, une famille ouvre un café dans l'ancienne gare du village.",
    "Un detective jubilado vuelve a Sevilla para resolver el caso que nunca pudo cerrar.",
    "Eine junge Astronomin entdeckt ein Signal, das nur in Vollmondnächten zu hören ist.",
    "灯台守の老人と少女が、嵐の夜に不思議な船を見つける。"};
constexpr std::array<const char*, 10> kPeople = {"Mara Lindqvist", "Julien Moreau", "Aiko Tanaka", "Daniel Okafor",
                                                 "Sofía Herrera",  "Piotr Nowak",   "Élodie Brun", "Ravi Menon",
                                                 "Hannah Becker",  "Lucas Ferreira"};

// Demo mode: pleasant names.
constexpr std::array<const char*, 8> kDemoLiveCats = {"News",  "Sports",        "Movies", "Kids",
                                                      "Music", "Documentaries", "Nature", "World"};
// Demo channels are taken in this order instead of being drawn. live_name divides by a literal 24
// to number the repeats, so a change in the number of entries has to be made there too.
constexpr std::array<const char*, 24> kDemoChannels = {
    "Velto News 24",  "Aurora Sports", "Meridian Cinema", "Little Stars Kids", "Pulse Music",    "Atlas Documentary",
    "Wild Planet",    "Global Report", "Horizon Movies",  "Arena Sports",      "Cartoon Harbor", "Rhythm FM TV",
    "Discovery Lane", "Blue Ocean TV", "World Today",     "Classic Screen",    "Goal Live",      "Tiny Tales",
    "Jazz Lounge TV", "History Vault", "Safari Channel",  "Euro Business",     "Retro Cinema",   "Mountain View TV"};
constexpr std::array<const char*, 8> kDemoVodCats = {"Action",          "Comedy",   "Drama",       "Family",
                                                     "Science Fiction", "Thriller", "Documentary", "Romance"};
constexpr std::array<const char*, 8> kDemoSeriesCats = {"Drama",       "Crime", "Comedy",  "Sci-Fi",
                                                        "Documentary", "Kids",  "Mystery", "Adventure"};

// Appends at most max_chars characters of a UTF-8 name and drops spaces at the end, whether or not
// the name was shortened.
void append_truncated(QByteArray& out, QByteArrayView name, int max_chars) {
    // Counts code points, so no UTF-8 sequence is cut in half.
    int chars = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, and any other byte starts one. The
        // limit is tested only at a start, so the last accepted character keeps all its bytes.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) {
            if (chars == max_chars) break;
            ++chars;
        }
        end = i + 1;
    }
    while (end > 0 && name[end - 1] == ' ') --end;
    out.append(name.first(end));
}

// Counts the bytes that start a UTF-8 character, the same measure append_truncated uses, so the
// two limits in fit_length are comparable.
int char_count(QByteArrayView s) {
    return static_cast<int>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Brings a name to between 15 and 60 characters. "IT| Nova Sport" has 14, so one filler such as "
// Plus" is added and the result has 19. Padding takes draws from the caller's generator, so it
// should come after the other draws for the name.
QByteArray fit_length(QByteArray name, Rng& rng) {
    while (char_count(name) < 15) name.append(rng.pick(kFiller));
    QByteArray out;
    append_truncated(out, name, 60);
    return out;
}

// Gives the name of the live channel at a zero-based index. The result depends on the arguments
// alone, which is how the JSON list, the playlist and the image titles come to show the same name
// for a channel.
QByteArray live_name(quint32 seed, qint64 i, bool demo) {
    Rng rng = rng_for(seed, kLive, i);
    QByteArray n;
    if (demo) {
        n = kDemoChannels[static_cast<std::size_t>(i) % kDemoChannels.size()];
        // After the pool is used up the names start again with a number: index 24 is the first
        // name with " 2" added, index 48 the same name with " 3".
        if (i >= static_cast<qint64>(kDemoChannels.size())) n += ' ' + QByteArray::number(i / 24 + 1);
        n += rng.below(2) ? " HD" : "";
        return n;
    }
    n = rng.pick(kCountries);
    n += rng.pick(kBrands);
    n += ' ';
    n += rng.pick(kGenres);
    // One channel in three on average gets a number from 1 to 9 after the genre.
    if (rng.below(3) == 0) n += ' ' + QByteArray::number(rng.below(9) + 1);
    n += rng.pick(kLiveSuffix);
    return fit_length(n, rng);
}

// Gives the title of a movie or series. The section is part of the start state, so a movie and a
// series with the same index get separate draws. Callers must pass kMovie or kSeries as the list
// writers do, or the titles will no longer match between answers.
QByteArray title_name(quint32 seed, int section, qint64 i, bool demo) {
    Rng rng = rng_for(seed, section, i);
    QByteArray n;
    // Indexes 41, 138, 235 and so on get a fixed title with quotes, slashes and a backslash, which
    // exercises the escaping in Out::str. It returns before fit_length, so its length is not
    // adjusted.
    if (!demo && i % 97 == 41) return "The \"Quoted\" Affair: AC/DC Back\\Slash Live";
    n = rng.below(3) ? "The " : "";
    // Demo mode limits the draw to the first 20 words, which keeps the titles in plain English.
    n += demo ? kAdjectives[static_cast<std::size_t>(rng.below(20))] : rng.pick(kAdjectives);
    n += ' ';
    n += demo ? kNouns[static_cast<std::size_t>(rng.below(20))] : rng.pick(kNouns);
    if (rng.below(3) == 0) n += rng.pick(kSubtitles);
    // Only movies can get a year, between 1960 and 2024. For a series the section test fails first
    // and no draw is taken.
    if (section == kMovie && rng.below(2)) n += " (" + QByteArray::number(1960 + rng.below(65)) + ')';
    return fit_length(n, rng);
}

// Takes a zero-based category index, unlike the one-based ids in the answers.
QByteArray category_name(int section, int c, bool demo) {
    auto from = [&](auto& pool) {
        QByteArray n = pool[static_cast<std::size_t>(c) % pool.size()];
        // Past the end of the pool the names repeat with a number. With 16 names, index 17 picks
        // entry 1 and adds 17 / 16 + 1, giving "VOD - Comedy 2" for movies.
        if (static_cast<std::size_t>(c) >= pool.size()) n += ' ' + QByteArray::number(c / pool.size() + 1);
        return n;
    };
    if (demo) {
        if (section == kLiveCat) return from(kDemoLiveCats);
        if (section == kMovieCat) return from(kDemoVodCats);
        return from(kDemoSeriesCats);
    }
    // Prefix and name wrap at different lengths: index 16 takes country 2 and name 0 with a
    // number, which gives "DE: News 2".
    if (section == kLiveCat) return kCountries[static_cast<std::size_t>(c) % kCountries.size()] + from(kLiveCatNames);
    if (section == kMovieCat) return "VOD - " + from(kVodCatNames);
    return from(kSeriesCatNames);
}

// Takes one draw and returns a value from 1577836800 to 1727836799.
qint64 added_time(Rng& rng) { return 1577836800 + rng.below(150000000); }

// Never below 1, because category_of divides by it and the category lists would otherwise be
// empty. Demo mode stops at 8, the size of each demo pool, so demo categories never need a number
// in their name.
int category_count(const CatalogueShape& shape) {
    return std::max(1, shape.demo ? std::min<int>(shape.categories_per_section, 8) : shape.categories_per_section);
}

// The category a stream belongs to (1-based); 0 means one the category list does not hold.
int category_of(const CatalogueShape& shape, qint64 i) {
    // Outside demo mode indexes 100, 311, 522 and so on get no category. The list writers turn the
    // 0 into id 9999, the playlist into an empty group, and the detail answers write the 0 itself.
    if (!shape.demo && i % 211 == 100) return 0;
    // With 4 categories, index 5 belongs to category 2 and index 8 to category 1 again.
    return static_cast<int>(i % category_count(shape)) + 1;
}

// ---------------------------------------------------------------- lists

QByteArray categories_body(const CatalogueShape& shape, int section, bool ids_as_text) {
    Out o(64 * category_count(shape));
    o.ch('[');
    for (int c = 0; c < category_count(shape); ++c) {
        if (c) o.ch(',');
        // The object ends with each pass of the loop, so its brace is written before the comma of
        // the next pass.
        Obj obj(o);
        // The form of the id here need not match the one in the stream lists: live categories
        // carry text while live streams carry numbers, and movies do the reverse. A reader has to
        // compare the two by value.
        if (ids_as_text)
            obj.key("category_id").numstr(c + 1);
        else
            obj.key("category_id").num(c + 1);
        obj.key("category_name").str(category_name(section, c, shape.demo));
        obj.key("parent_id").num(0);
    }
    o.ch(']');
    return o.buf;
}

// Builds the elements [from, to) of a stream list, without brackets.
using ElementWriter = void (*)(Out&, const CatalogueShape&, const QByteArray& server, qint64 i);

// Builds a whole JSON array, sharing long lists among threads. An item depends only on its index,
// so the number of threads does not change the text. The writer must therefore keep no shared
// state.
QByteArray list_body(const CatalogueShape& shape, const QByteArray& server, qint64 count, int bytes_per_item,
                     ElementWriter write) {
    // Lists of up to 20000 items stay on the calling thread. hardware_concurrency may return 0
    // when the number is unknown, so the result is raised to at least 1, and it is capped at 8.
    const qint64 parts = count > 20000 ? std::max(1u, std::min(8u, std::thread::hardware_concurrency())) : 1;
    // All slots exist before a thread starts, and each thread stores into its own slot only, so no
    // lock is needed.
    std::vector<QByteArray> pieces(static_cast<std::size_t>(parts));
    auto work = [&](qint64 part) {
        // One part's end is the next part's start, so rounding leaves no gap or overlap. For 20001
        // items in 8 parts, part 0 covers 0 to 2499 and part 7 covers 17500 to 20000.
        const qint64 from = count * part / parts, to = count * (part + 1) / parts;
        Out o((to - from) * bytes_per_item);
        for (qint64 i = from; i < to; ++i) {
            // The test is on the index in the whole list, not in the part. Every item but the very
            // first brings its comma, so the pieces can be joined without anything between them.
            if (i) o.ch(',');
            write(o, shape, server, i);
        }
        pieces[static_cast<std::size_t>(part)] = std::move(o.buf);
    };
    std::vector<std::thread> threads;
    for (qint64 p = 1; p < parts; ++p) threads.emplace_back(work, p);
    // The calling thread does part 0 itself, so a single part starts no thread.
    work(0);
    // All threads must finish before the pieces are read, and a std::thread destroyed while still
    // joinable ends the program.
    for (auto& t : threads) t.join();
    // Starts at 2 for the brackets, which are all that remains for an empty list.
    qsizetype total = 2;
    for (const auto& p : pieces) total += p.size();
    QByteArray body;
    body.reserve(total);
    body.append('[');
    for (const auto& p : pieces) body.append(p);
    body.append(']');
    return body;
}

// Writes a quoted address of the form server/images/kind/id.ext. Nothing is escaped, so the server
// address must not hold quotes or backslashes.
void image_address(Out& o, const QByteArray& server, const char* kind, qint64 id, const char* ext) {
    o.ch('"');
    o.raw(server);
    o.raw("/images/");
    o.raw(kind);
    o.ch('/');
    o.num(id);
    o.ch('.');
    o.raw(ext);
    o.ch('"');
}

// Writes one live stream. The variations hang on remainders of the index, so a given channel keeps
// its peculiarity in every run, whatever the seed.
void write_live(Out& o, const CatalogueShape& shape, const QByteArray& server, qint64 i) {
    // The large offset gives the fields another stream than live_name, which uses the plain index
    // in the same section. Without it they would repeat the draws behind the name.
    Rng rng = rng_for(shape.seed, kLive, i + 1000000007);
    const qint64 id = i + 1;
    Obj obj(o);
    obj.key("num").num(i + 1);
    // Index 500 and every 997th after it have no name at all, though the playlist still writes one
    // for the same channel.
    if (shape.demo || i % 997 != 500) obj.key("name").str(live_name(shape.seed, i, shape.demo));
    obj.key("stream_type").raw("\"live\"");
    // Some ids are text: index 3 is written as "4", while index 2 is the number 3.
    if (!shape.demo && i % 7 == 3)
        obj.key("stream_id").numstr(id);
    else
        obj.key("stream_id").num(id);
    if (shape.demo || i % 9 != 4) {
        auto& icon = obj.key("stream_icon");
        // Besides an ordinary address there are three other outcomes: index 4 has no icon member,
        // index 5 has an empty one, and index 7 points to missing-8.png. Demo mode keeps only
        // ordinary addresses.
        if (!shape.demo && i % 10 == 5)
            icon.raw("\"\"");
        else if (!shape.demo && i % 50 == 7)
            icon.raw("\"" + server + "/images/live/missing-" + QByteArray::number(id) + ".png\"");
        else
            image_address(icon, server, "live", id, i % 3 == 0 ? "webp" : "png");
    }
    obj.key("epg_channel_id").raw(i % 4 ? "null" : "\"channel.epg\"");
    // Odd indexes write the time as text and even ones as a number, in demo mode too.
    if (i % 2)
        obj.key("added").numstr(added_time(rng));
    else
        obj.key("added").num(added_time(rng));
    obj.key("is_adult").raw("\"0\"");
    const int cat = category_of(shape, i);
    // 9999 stands for an id absent from the category list, which holds as long as there are fewer
    // than 9999 categories.
    obj.key("category_id").num(cat ? cat : 9999);
    obj.key("category_ids").ch('[');
    o.num(cat ? cat : 9999);
    o.ch(']');
    obj.key("custom_sid").raw("\"\"");
    obj.key("tv_archive").num(0);
    obj.key("direct_source").raw("\"\"");
    obj.key("tv_archive_duration").num(0);
    if (i % 5 == 2) obj.key("container_extension").raw("\"ts\"");
}

// Returns nullptr when the movie is to have no extension, which callers must test for. The order
// of the tests decides: index 94 matches both the 11 and the 17 rule and gets no extension, while
// index 9 gets avi.
const char* movie_extension(qint64 i, bool demo) {
    if (demo) return i % 4 == 1 ? "mkv" : "mp4";
    if (i % 11 == 6) return nullptr;
    if (i % 17 == 9) return "avi";
    return i % 3 == 1 ? "mkv" : "mp4";
}

void write_movie(Out& o, const CatalogueShape& shape, const QByteArray& server, qint64 i) {
    Rng rng = rng_for(shape.seed, kMovie, i + 1000000007);
    // Movie ids start above kMovieIdBase, and vod_info_body subtracts the same base to get back to
    // the index, so the two must change together.
    const qint64 id = kMovieIdBase + 1 + i;
    Obj obj(o);
    obj.key("num").num(i + 1);
    if (shape.demo || i % 997 != 700) obj.key("name").str(title_name(shape.seed, kMovie, i, shape.demo));
    obj.key("stream_type").raw("\"movie\"");
    if (!shape.demo && i % 5 == 1)
        obj.key("stream_id").numstr(id);
    else
        obj.key("stream_id").num(id);
    auto& icon = obj.key("stream_icon");
    if (!shape.demo && i % 15 == 8)
        icon.raw("\"\"");
    else
        image_address(icon, server, "movie", id, i % 4 == 0 ? "webp" : "jpg");
    // The rating is in tenths, from 3.0 to 9.5. It is drawn before the switch even though the last
    // case leaves it out, so the later fields use the same draws in all three cases.
    const int rating = 30 + rng.below(66);
    switch (i % 3) {
        case 0:
            obj.key("rating").ch('"');
            o.dbl1(rating);
            o.ch('"');
            break;
        case 1:
            obj.key("rating").dbl1(rating);
            break;
        default:
            obj.key("rating").raw("\"\"");
            break;
    }
    // Halving is done on whole tenths and rounds down: 7.5 becomes 3.7.
    obj.key("rating_5based").dbl1(rating / 2);
    if (i % 2)
        obj.key("added").numstr(added_time(rng));
    else
        obj.key("added").num(added_time(rng));
    obj.key("is_adult").raw("\"0\"");
    const int cat = category_of(shape, i);
    obj.key("category_id").numstr(cat ? cat : 9999);
    obj.key("category_ids").ch('[');
    o.num(cat ? cat : 9999);
    o.ch(']');
    // The member is left out entirely when there is no extension, rather than written as empty or
    // null.
    if (const char* ext = movie_extension(i, shape.demo)) {
        obj.key("container_extension").ch('"');
        o.raw(ext);
        o.ch('"');
    }
    obj.key("custom_sid").raw(i % 2 ? "null" : "\"\"");
    obj.key("direct_source").raw("\"\"");
}

void write_series(Out& o, const CatalogueShape& shape, const QByteArray& server, qint64 i) {
    Rng rng = rng_for(shape.seed, kSeries, i + 1000000007);
    const qint64 id = i + 1;
    Obj obj(o);
    obj.key("num").num(i + 1);
    if (shape.demo || i % 997 != 300) obj.key("name").str(title_name(shape.seed, kSeries, i, shape.demo));
    if (!shape.demo && i % 6 == 5)
        obj.key("series_id").numstr(id);
    else
        obj.key("series_id").num(id);
    // Index 13 and every 20th after it have no cover outside demo mode.
    if (shape.demo || i % 20 != 13) image_address(obj.key("cover"), server, "series", id, i % 2 ? "webp" : "jpg");
    obj.key("plot").str(rng.pick(kPlots));
    obj.key("cast").str(QByteArray(rng.pick(kPeople)) + ", " + rng.pick(kPeople));
    obj.key("director").str(rng.pick(kPeople));
    obj.key("genre").str(rng.pick(kGenres));
    // Months run from 01 to 09 and days from 10 to 19, so the single drawn digits always make a
    // valid, padded date.
    obj.key("releaseDate")
        .str(QByteArray::number(1990 + rng.below(35)) + "-0" + QByteArray::number(1 + rng.below(9)) + "-1" +
             QByteArray::number(rng.below(10)));
    if (i % 3)
        obj.key("last_modified").numstr(added_time(rng));
    else
        obj.key("last_modified").num(added_time(rng));
    const int rating = 30 + rng.below(66);
    obj.key("rating").ch('"');
    o.dbl1(rating);
    o.ch('"');
    obj.key("rating_5based").dbl1(rating / 2);
    obj.key("backdrop_path").ch('[');
    image_address(o, server, "backdrop", id, "jpg");
    o.ch(']');
    obj.key("youtube_trailer").raw("\"\"");
    obj.key("episode_run_time").numstr(20 + rng.below(40));
    const int cat = category_of(shape, i);
    // Index 17 and every 53rd after it carry neither category member. This differs from the
    // unknown category above, where both are present with 9999.
    if (shape.demo || i % 53 != 17) {
        obj.key("category_id").numstr(cat ? cat : 9999);
        obj.key("category_ids").ch('[');
        o.num(cat ? cat : 9999);
        o.ch(']');
    }
}

// Accepts a decimal number with spaces around it. Empty text, other characters or a number too
// large for 64 bits give no value, which the callers answer like an unknown id.
std::optional<qint64> parse_id(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace

// Fills the catalogue completely before returning it, and hands it out as const, so later requests
// only read it. The bodies are keyed by the name of the action they answer.
std::shared_ptr<const GeneratedCatalogue> build_catalogue(const CatalogueShape& shape, const QString& server) {
    auto cat = std::make_shared<GeneratedCatalogue>();
    cat->shape = shape;
    cat->server = server;
    const QByteArray srv = server.toUtf8();
    cat->bodies.insert(QStringLiteral("get_live_categories"), categories_body(shape, kLiveCat, true));
    cat->bodies.insert(QStringLiteral("get_vod_categories"), categories_body(shape, kMovieCat, false));
    cat->bodies.insert(QStringLiteral("get_series_categories"), categories_body(shape, kSeriesCat, true));
    // The 420 and 900 are guesses at the bytes per item, used only to reserve memory; a wrong
    // guess costs reallocations, not correctness.
    cat->bodies.insert(QStringLiteral("get_live_streams"), list_body(shape, srv, shape.live, 420, &write_live));
    cat->bodies.insert(QStringLiteral("get_vod_streams"), list_body(shape, srv, shape.movies, 420, &write_movie));
    cat->bodies.insert(QStringLiteral("get_series"), list_body(shape, srv, shape.series, 900, &write_series));
    // Titles are stored under kind/id, the same form as in the image addresses without the
    // extension. Other catalogues keep the map empty, and render_image falls back to the name when
    // it gets no title.
    if (shape.demo) {
        for (int i = 0; i < shape.live; ++i)
            cat->image_titles.insert(QStringLiteral("live/%1").arg(i + 1),
                                     QString::fromUtf8(live_name(shape.seed, i, true)));
        for (int i = 0; i < shape.movies; ++i)
            cat->image_titles.insert(QStringLiteral("movie/%1").arg(kMovieIdBase + 1 + i),
                                     QString::fromUtf8(title_name(shape.seed, kMovie, i, true)));
        // The title is worked out once and stored twice, so the cover and the backdrop of a series
        // show the same text.
        for (int i = 0; i < shape.series; ++i) {
            const QString t = QString::fromUtf8(title_name(shape.seed, kSeries, i, true));
            cat->image_titles.insert(QStringLiteral("series/%1").arg(i + 1), t);
            cat->image_titles.insert(QStringLiteral("backdrop/%1").arg(i + 1), t);
        }
    }
    return cat;
}

// Writes the catalogue as an extended M3U playlist: live channels, then movies, then the episodes
// of each series. Titles come from the same functions as in the JSON lists, while the account is
// written into every stream address.
QByteArray m3u_plus_body(const CatalogueShape& shape, const QString& server, const QString& user, const QString& pass) {
    const QByteArray srv = server.toUtf8(), u = user.toUtf8(), p = pass.toUtf8();
    // A negative setting counts as 0, which leaves series out. The 64-bit type also keeps the
    // product of series and episodes below from overflowing an int.
    const qint64 episodes = std::max(0, shape.playlist_episodes);
    Out o((shape.live + shape.movies + shape.series * episodes) * 260 + 64);
    o.raw("#EXTM3U\n");
    // The name appears both as an attribute and after the comma. Values are not escaped, so the
    // title with quotes at index 41 puts quote marks inside the attribute too.
    const auto extinf = [&](QByteArrayView id, QByteArrayView name, QByteArrayView logo, QByteArrayView group) {
        o.raw("#EXTINF:-1 tvg-id=\"");
        o.raw(id);
        o.raw("\" tvg-name=\"");
        o.raw(name);
        o.raw("\" tvg-logo=\"");
        o.raw(logo);
        o.raw("\" group-title=\"");
        o.raw(group);
        o.raw("\",");
        o.raw(name);
        o.ch('\n');
    };
    const auto address = [&](const char* kind, qint64 id, const char* ext) {
        o.raw(srv);
        o.ch('/');
        o.raw(kind);
        o.ch('/');
        o.raw(u);
        o.ch('/');
        o.raw(p);
        o.ch('/');
        o.num(id);
        o.ch('.');
        o.raw(ext);
        o.ch('\n');
    };
    // The optional query puts commas inside a quoted attribute, so a reader cannot find the name
    // by splitting the line at its first comma.
    const auto logo_of = [&](const char* kind, qint64 id, const char* ext, bool with_commas) {
        QByteArray l = srv + "/images/" + kind + '/' + QByteArray::number(id) + '.' + ext;
        if (with_commas) l += "?crop=0,0,300,450";
        return l;
    };
    const auto group_of = [&](int section, qint64 i) {
        const int cat = category_of(shape, i);
        // category_of counts from 1 and category_name from 0, hence the subtraction. A stream
        // without a known category gets an empty group.
        return cat ? category_name(section, cat - 1, shape.demo) : QByteArray();
    };
    for (qint64 i = 0; i < shape.live; ++i) {
        const qint64 id = i + 1;
        const QByteArray epg = i % 4 ? QByteArray() : "channel" + QByteArray::number(id) + ".epg";
        extinf(epg, live_name(shape.seed, i, shape.demo), logo_of("live", id, "png", false), group_of(kLiveCat, i));
        address("live", id, "ts");
    }
    for (qint64 i = 0; i < shape.movies; ++i) {
        const qint64 id = kMovieIdBase + 1 + i;
        QByteArray name = title_name(shape.seed, kMovie, i, shape.demo);
        // Index 5 and every 13th after it have a comma in the name itself, so the name cannot be
        // found by looking for the last comma either. The JSON list does not have this addition.
        if (!shape.demo && i % 13 == 5) name += ", Revisited";
        const char* ext = movie_extension(i, shape.demo);
        extinf({}, name, logo_of("movie", id, "jpg", i % 7 == 3), group_of(kMovieCat, i));
        // An address needs some extension, so a movie without one uses mp4 here.
        address("movie", id, ext ? ext : "mp4");
    }
    for (qint64 i = 0; i < shape.series; ++i) {
        const QByteArray title = title_name(shape.seed, kSeries, i, shape.demo);
        const QByteArray group = group_of(kSeriesCat, i);
        const QByteArray logo = logo_of("series", i + 1, "jpg", false);
        for (qint64 e = 1; e <= episodes; ++e) {
            // The leading zero is fixed, so episode numbers have two digits up to 9.
            extinf({}, title + " S01 E0" + QByteArray::number(e), logo, group);
            // Leaves room for 99 episodes per series: episode 4 of the third series has id 304.
            // These ids are separate from those in series_info_body.
            address("series", (i + 1) * 100 + e, "mkv");
        }
    }
    return o.buf;
}

// Answers for one series, computed on demand from the catalogue's shape and the id.
QByteArray series_info_body(const GeneratedCatalogue& catalogue, const QString& series_id) {
    const auto& shape = catalogue.shape;
    const auto id = parse_id(series_id);
    // An id that is not a number or lies outside 1 to the number of series gets a complete but
    // empty answer. There info is an array, whereas for a known series it is an object, so a
    // reader has to accept both.
    if (!id || *id < 1 || *id > shape.series) return R"({"seasons":[],"info":[],"episodes":[]})";
    const qint64 si = *id - 1;
    const QByteArray server = catalogue.server.toUtf8();
    Rng rng = rng_for(shape.seed, kSeriesInfo, si);
    const QByteArray name = title_name(shape.seed, kSeries, si, shape.demo);
    const int seasons = 1 + rng.below(4);
    std::array<int, 4> episodes{};
    // Each season has 2 to 8 episodes, drawn before anything is written because the season list
    // and the episode lists both need the counts.
    for (int s = 0; s < seasons; ++s) episodes[static_cast<std::size_t>(s)] = 2 + rng.below(7);
    const bool reversed = !shape.demo && si % 5 == 4;

    Out o(4096);
    {
        // The block around this object ends before the return. The closing brace comes from the
        // destructor, and a return inside the block would copy the text without it.
        Obj top(o);
        top.key("seasons").ch('[');
        for (int s = 1; s <= seasons; ++s) {
            if (s > 1) o.ch(',');
            Obj season(o);
            season.key("air_date").str(QByteArray::number(2000 + s) + "-09-01");
            season.key("episode_count").num(episodes[static_cast<std::size_t>(s - 1)]);
            // Stays distinct between series because there are at most 4 seasons: the third series,
            // season 3, has id 23.
            season.key("id").num(si * 10 + s);
            season.key("name").str("Season " + QByteArray::number(s));
            season.key("season_number").num(s);
            image_address(season.key("cover"), server, "series", *id, "jpg");
        }
        o.ch(']');
        {
            auto& info_out = top.key("info");
            Obj info(info_out);
            info.key("name").str(name);
            // Covers come absolute, relative without a leading "/", or only as a relative stream_icon.
            if (!shape.demo && si % 7 == 3) {
                info.key("cover").str("images/series/" + QByteArray::number(*id) + ".jpg");
            } else if (!shape.demo && si % 11 == 5) {
                info.key("cover").raw("\"\"");
                info.key("stream_icon").str("/images/series/" + QByteArray::number(*id) + ".webp");
            } else {
                image_address(info.key("cover"), server, "series", *id, si % 2 ? "webp" : "jpg");
            }
            info.key("plot").str(rng.pick(kPlots));
            info.key("cast").str(QByteArray(rng.pick(kPeople)) + ", " + rng.pick(kPeople));
            info.key("director").str(rng.pick(kPeople));
            info.key("genre").str(QByteArray(rng.pick(kGenres)) + " / " + rng.pick(kGenres));
            info.key("releaseDate").str(QByteArray::number(1990 + rng.below(35)) + "-05-17");
            info.key("last_modified").numstr(added_time(rng));
            const int rating = 30 + rng.below(66);
            info.key("rating").ch('"');
            o.dbl1(rating);
            o.ch('"');
            info.key("rating_5based").dbl1(rating / 2);
            info.key("backdrop_path").ch('[');
            image_address(o, server, "backdrop", *id, "jpg");
            o.ch(']');
            info.key("youtube_trailer").raw("\"\"");
            info.key("episode_run_time").numstr(20 + rng.below(40));
            // Written as "0" for a series without a known category, where the stream list uses
            // 9999.
            info.key("category_id").numstr(category_of(shape, si));
        }
        {
            auto& eps_out = top.key("episodes");
            Obj eps(eps_out);
            for (int k = 0; k < seasons; ++k) {
                // Every fifth series lists its seasons from last to first: with 3 seasons the keys
                // come as 3, 2, 1. The counts are looked up by season number, so they are not
                // affected.
                const int s = reversed ? seasons - k : k + 1;
                // The temporary text lives until the end of this statement, which is enough
                // because key copies it into the buffer.
                auto& list = eps.key(QByteArray::number(s).constData());
                list.ch('[');
                for (int e = 1; e <= episodes[static_cast<std::size_t>(s - 1)]; ++e) {
                    if (e > 1) o.ch(',');
                    // Each series has a block of 64 ids and each season 16 of them. With at most 4
                    // seasons of 8 episodes the highest offset is 56, so blocks never overlap. The
                    // third series, season 3, episode 4 has id 10000164.
                    const qint64 ep_id = 10000000 + si * 64 + (s - 1) * 16 + e;
                    // A number that varies with series, season and episode and selects the
                    // variations below, so they spread over all three. The episode in the example
                    // above has 2 + 21 + 4 = 27.
                    const qint64 n = si + s * 7 + e;
                    Obj ep(o);
                    ep.key("id").numstr(ep_id);
                    // 39 is a multiple of 13, so an episode without a number has no title either,
                    // and a reader must fall back on its position or id.
                    if (shape.demo || n % 39 != 0) ep.key("episode_num").num(e);
                    if (shape.demo || n % 13 != 0)
                        ep.key("title").str(name + " - S0" + QByteArray::number(s) + "E" + (e < 10 ? "0" : "") +
                                            QByteArray::number(e));
                    ep.key("container_extension").raw(e % 3 == 2 ? "\"mkv\"" : "\"mp4\"");
                    {
                        auto& info_out = ep.key("info");
                        Obj info(info_out);
                        // The picture may be missing, relative to the server, or a full address.
                        // When both tests match, as for 13, it is missing.
                        if (shape.demo || n % 6 != 1) {
                            if (!shape.demo && n % 10 == 3)
                                info.key("movie_image").str("/images/episode/" + QByteArray::number(ep_id) + ".jpg");
                            else
                                image_address(info.key("movie_image"), server, "episode", ep_id, "jpg");
                        }
                        info.key("plot").str(kPlots[static_cast<std::size_t>(n) % kPlots.size()]);
                        // Lengths are whole minutes from 20 to 59, so the text form can use a
                        // fixed hour and fixed seconds. For n = 27 this is 2820 seconds and
                        // "00:47:00".
                        const int secs = 1200 + static_cast<int>(n % 40) * 60;
                        info.key("duration_secs").num(secs);
                        info.key("duration").str("00:" + QByteArray::number(secs / 60).rightJustified(2, '0') + ":00");
                        const int rating = 50 + static_cast<int>(n % 50);
                        // The rating comes as a decimal number, as text, as a whole number or not
                        // at all. For n = 26 the value is 76 tenths, written as the whole number
                        // 7.
                        if (n % 4 == 0) {
                            info.key("rating").dbl1(rating);
                        } else if (n % 4 == 1) {
                            info.key("rating").ch('"');
                            o.dbl1(rating);
                            o.ch('"');
                        } else if (n % 4 == 2) {
                            info.key("rating").num(rating / 10);
                        }
                    }
                    ep.key("custom_sid").raw("\"\"");
                    ep.key("added").numstr(1600000000 + ep_id);
                    ep.key("season").num(s);
                    ep.key("direct_source").raw("\"\"");
                }
                o.ch(']');
            }
        }
    }
    return o.buf;
}

// Answers for one movie. Name, extension and category follow the same rules as in the list, but
// the rating and time come from a section of their own and need not equal the list's.
QByteArray vod_info_body(const GeneratedCatalogue& catalogue, const QString& vod_id) {
    const auto& shape = catalogue.shape;
    const auto id = parse_id(vod_id);
    // Valid ids run from kMovieIdBase + 1 to kMovieIdBase + movies. For anything else both members
    // are empty arrays instead of objects.
    if (!id || *id <= kMovieIdBase || *id > kMovieIdBase + shape.movies) return R"({"info":[],"movie_data":[]})";
    const qint64 i = *id - kMovieIdBase - 1;
    const QByteArray server = catalogue.server.toUtf8();
    Rng rng = rng_for(shape.seed, kVodInfo, i);
    const QByteArray name = title_name(shape.seed, kMovie, i, shape.demo);
    Out o(2048);
    {
        Obj top(o);
        {
            auto& info_out = top.key("info");
            Obj info(info_out);
            image_address(info.key("movie_image"), server, "movie", *id, "jpg");
            info.key("tmdb_id").numstr(10000 + i);
            info.key("name").str(name);
            info.key("o_name").str(name);
            info.key("plot").str(rng.pick(kPlots));
            info.key("description").str(rng.pick(kPlots));
            info.key("genre").str(QByteArray(rng.pick(kGenres)) + ", " + rng.pick(kGenres));
            if (shape.demo || i % 4 != 2) info.key("director").str(rng.pick(kPeople));
            info.key("actors").str(QByteArray(rng.pick(kPeople)) + ", " + rng.pick(kPeople) + ", " + rng.pick(kPeople));
            info.key("cast").str(rng.pick(kPeople));
            // Days run from 20 to 28, so the date exists in every month.
            info.key("releasedate")
                .str(QByteArray::number(1960 + rng.below(65)) + "-0" + QByteArray::number(1 + rng.below(9)) + "-2" +
                     QByteArray::number(rng.below(9)));
            const int rating = 30 + rng.below(66);
            if (i % 2)
                info.key("rating").dbl1(rating);
            else {
                info.key("rating").ch('"');
                o.dbl1(rating);
                o.ch('"');
            }
            const int secs = 4800 + rng.below(3600);
            info.key("duration_secs").num(secs);
            // The length is between 4800 and 8399 seconds, so the hour is a single digit and needs
            // the fixed zero. Odd seconds are dropped from the text: 5000 seconds gives
            // "01:23:00".
            info.key("duration")
                .str("0" + QByteArray::number(secs / 3600) + ":" +
                     QByteArray::number(secs % 3600 / 60).rightJustified(2, '0') + ":00");
            info.key("backdrop_path").ch('[');
            image_address(o, server, "backdrop", *id, "jpg");
            o.ch(']');
            info.key("youtube_trailer").raw("\"\"");
            info.key("bitrate").num(1500 + rng.below(3000));
        }
        {
            auto& data_out = top.key("movie_data");
            Obj data(data_out);
            data.key("stream_id").num(*id);
            data.key("name").str(name);
            data.key("added").numstr(added_time(rng));
            data.key("category_id").numstr(category_of(shape, i));
            if (const char* ext = movie_extension(i, shape.demo)) {
                data.key("container_extension").ch('"');
                o.raw(ext);
                o.ch('"');
            }
            data.key("custom_sid").raw("\"\"");
            data.key("direct_source").raw("\"\"");
        }
    }
    return o.buf;
}

// Draws a placeholder picture in memory and returns it encoded. The kind sets the shape, an
// unknown kind gives 64 by 48, and a title doubles both sides.
QByteArray render_image(const QString& kind, const QString& name, const QString& extension, const QString& title) {
    QSize size(120, 180);
    if (kind == QLatin1String("live"))
        size = QSize(96, 96);
    else if (kind == QLatin1String("episode") || kind == QLatin1String("backdrop"))
        size = QSize(192, 108);
    else if (kind != QLatin1String("movie") && kind != QLatin1String("series"))
        size = QSize(64, 48);
    if (!title.isEmpty()) size *= 2;

    // Colours and the position of the circle come from this hash, so a picture looks the same each
    // time it is asked for during a run, while others usually differ.
    const size_t h = qHash(kind + QLatin1Char('/') + name);
    // The casts to int can turn negative, so the remainders lie between -79 and 79. Saturation
    // then stays within 61 to 219 and brightness within 41 to 199, inside the 0 to 255 that
    // fromHsv accepts.
    const QColor base = QColor::fromHsv(static_cast<int>(h % 360), 140 + static_cast<int>(h >> 9) % 80,
                                        120 + static_cast<int>(h >> 17) % 80);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, base.lighter(140));
    g.setColorAt(1, base.darker(220));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 50));
    const int r = size.width() / 3;
    p.drawEllipse(QPoint(size.width() * (2 + static_cast<int>(h % 5)) / 8, size.height() / 3), r, r);
    p.setBrush(QColor(226, 178, 45, 170));
    p.drawRect(0, size.height() - size.height() / 8, size.width(), size.height() / 8);
    // Text needs the font database of a GUI application; without one the picture has shapes only.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font = p.font();
        // Scales with the width but not below 10 pixels: a 96 pixel channel logo gets 10, a
        // doubled 240 pixel poster 24.
        font.setPixelSize(std::max(10, size.width() / 10));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // The lower margin leaves out the bar drawn along the bottom edge, an eighth of the
        // height, plus 4 pixels.
        p.drawText(image.rect().adjusted(8, 8, -8, -size.height() / 8 - 4),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, title.isEmpty() ? name : title);
    }
    // Ends painting before the image is encoded below.
    p.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString ext = extension.toLower();
    // The format is chosen from the requested extension in any letter case. Extensions other than
    // jpg, jpeg and webp produce PNG data.
    const QByteArray format = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ? "jpg"
                              : ext == QLatin1String("webp")                              ? "webp"
                                                                                          : "png";
    QImageWriter writer(&buffer, format);
    writer.setQuality(80);
    writer.write(image);
    return bytes;
}

}  // namespace velto::testing::detail
