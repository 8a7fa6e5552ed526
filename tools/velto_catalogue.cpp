// velto-catalogue: loads an Xtream catalogue, a series, a movie or an M3U playlist with the program's own
// loaders and prints the result as JSON lines; `load --bench` measures a catalogue load, `m3u --bench` a
// playlist read.
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "playlist/http_client.h"
#include "playlist/m3u.h"
#include "playlist/xtream.h"

namespace {

using velto::ChannelList;
using velto::ChannelPtr;

// Scripts can tell the outcomes apart: 0 means something was loaded, 1 means the command ran but
// found nothing or the sign-in was refused, and 2 means the call itself was wrong.
constexpr int exit_ok = 0;
constexpr int exit_empty = 1;
constexpr int exit_usage = 2;

const char* const usage_text =
    "usage: velto-catalogue load SERVER USER [--progress] [--summary|--bench [--runs N] [--capped SERVER2]] | "
    "series SERVER USER SERIES_ID | "
    "vod SERVER USER STREAM_ID | m3u SOURCE [--bench [--runs N]]  (password from VELTO_PASSWORD)";

// Returns the exit code so that a caller can write `return usage(...)`. The text goes to standard
// error, which leaves standard output to the results.
int usage(const QString& why) {
    std::fprintf(stderr, "velto-catalogue: %s; %s\n", qPrintable(why), usage_text);
    return exit_usage;
}

// Collects output lines and writes them in large blocks, since a catalogue can have a very large
// number of records. The destructor writes the rest, so each return from main after its
// construction delivers the queued lines. Code that prints to stdout directly has to call flush()
// first, or its text overtakes the lines still held here.
class Out {
public:
    ~Out() { flush(); }
    void line(const QByteArray& text) {
        buffer_ += text;
        buffer_ += '\n';
        // The limit is checked after appending, so the buffer can pass 1 MiB (1048576 bytes) by
        // part of a line, but a line is not split between two writes.
        if (buffer_.size() > (1 << 20)) flush();
    }
    void flush() {
        std::fwrite(buffer_.constData(), 1, static_cast<size_t>(buffer_.size()), stdout);
        std::fflush(stdout);
        buffer_.clear();
    }

private:
    QByteArray buffer_;
};

// Appends the text as a quoted JSON string straight to the output, without building a
// QJsonDocument for each record.
void append_string(QByteArray& out, const QString& text) {
    out += '"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += "0123456789abcdef"[c >> 4];
                    out += "0123456789abcdef"[c & 15];
                } else {
                    out += QString(ch).toUtf8();
                }
        }
    }
    out += '"';
}

// Keeps the type of the stored value visible in the output: an integer 42 is written as 42, while
// a string "42" keeps its quotes.
void append_variant(QByteArray& out, const QVariant& v) {
    switch (v.metaType().id()) {
        // An invalid QVariant, meaning no value at all, has this type.
        case QMetaType::UnknownType:
            out += "null";
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
            out += QByteArray::number(v.toLongLong());
            break;
        case QMetaType::Double:
            // 17 significant digits are enough for a double to be read back as exactly the same
            // value.
            out += QByteArray::number(v.toDouble(), 'g', 17);
            break;
        default:
            // Any remaining type is written as its text in quotes, so a boolean becomes "true" and
            // not the bare JSON word.
            append_string(out, v.toString());
            break;
    }
}

// Builds one record as a single-line object with a fixed key order, which keeps the outputs of two
// runs comparable by line. With `details` it adds the plot and the duration, as the series command
// asks for its episodes.
QByteArray record_json(const velto::Channel& c, bool details) {
    QByteArray out;
    out.reserve(256);
    out += "{\"name\":";
    append_string(out, c.name());
    out += ",\"url\":";
    // A stream address on an Xtream server has the user name and password in it, so it is masked
    // before it is printed.
    append_string(out, velto::mask_credentials(c.url()));
    out += ",\"group\":";
    append_string(out, c.group());
    out += ",\"logo\":";
    // A logo address may carry the account too (a panel's logo script asks for it).
    if (const auto logo = c.logo())
        append_string(out, velto::mask_credentials(*logo));
    else
        out += "null";
    out += ",\"stream_type\":";
    append_string(out, c.stream_type());
    out += ",\"added\":";
    out += QByteArray::number(c.added());
    out += ",\"stream_id\":";
    append_variant(out, c.stream_id());
    // An empty tvg_id is left out altogether, unlike a missing logo, plot or duration, which is
    // written as null.
    if (const QString id = c.tvg_id(); !id.isEmpty()) {
        out += ",\"tvg_id\":";
        append_string(out, id);
    }
    if (details) {
        out += ",\"plot\":";
        if (const auto plot = c.plot())
            append_string(out, *plot);
        else
            out += "null";
        out += ",\"duration\":";
        if (const auto duration = c.duration())
            append_string(out, *duration);
        else
            out += "null";
    }
    out += '}';
    return out;
}

// QJsonDocument takes an object or an array at its top level, so a plain value is wrapped in an
// array and the two brackets are cut off again: 5 becomes "[5]" and then "5".
QByteArray compact(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Servers echo the password inside "user_info"; it must not reach the output.
QJsonValue masked_account(const std::optional<QJsonValue>& account) {
    // No answer becomes null. An answer that is not an object has no fields to mask and is passed
    // on as it is.
    if (!account) return QJsonValue(QJsonValue::Null);
    if (!account->isObject()) return *account;
    QJsonObject o = account->toObject();
    if (o.contains(QStringLiteral("url")))
        o[QStringLiteral("url")] = velto::mask_credentials(o.value(QStringLiteral("url")).toString());
    if (o.value(QStringLiteral("user_info")).isObject()) {
        // toObject() gives a copy, so the masked version has to be stored back into `o` below;
        // without that the password would stay in the result.
        QJsonObject info = o.value(QStringLiteral("user_info")).toObject();
        // Replaced only when present, so the output does not show a field that the server did not
        // send.
        if (info.contains(QStringLiteral("password"))) info[QStringLiteral("password")] = QStringLiteral("***");
        o[QStringLiteral("user_info")] = info;
    }
    return o;
}

// Reads one figure of this process from the kernel's status file; the key includes its colon. For
// "VmRSS:" the line "VmRSS:   51200 kB" loses the key, is reduced to "51200 kB", and its first
// word gives 51200. Returns -1 if the file cannot be opened or has no such line.
qint64 proc_status_kib(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(qstrlen(key))).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// Processor time of the whole process (the network and reading threads included), in ms: on a machine whose
// cores are all busy during a load, this and not the wall time says what the load costs.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Takes the list by value because sorting must not disturb the caller's order of runs. With an
// even count it returns the upper of the two middle values: for 10, 20, 30, 40 index 2 gives 30.
// An empty list gives a default value.
template <typename T>
T median(QList<T> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? T() : values[values.size() / 2];
}

// The six answers downloaded with the program's own HTTP helper and dropped: the floor under a load.
double plain_download_ms(const QString& server, const QString& user, const QString& password) {
    const QString base = velto::normalize_server(server);
    QElapsedTimer timer;
    timer.start();
    for (const char* action : {"get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
                               "get_series_categories", "get_series"}) {
        const auto r = velto::http_get_stream(
            velto::api_url(base, user, password, QStringLiteral("&action=") + QLatin1String(action)),
            {{"User-Agent", "velto-catalogue"}}, 30000, [](char*, qsizetype) {});
        // A failed request is reported but its time still counts, so the message on standard error
        // is the hint that this run's figure is not a full download.
        if (!r.ok()) std::fprintf(stderr, "%s\n", qPrintable(r.error));
    }
    return ms(timer.nsecsElapsed());
}

// The same six answers fetched by curl over one connection, as the reference tool for a plain download:
// the sum of its own transfer times, so its start-up is not counted. The addresses go to curl on its
// standard input, never on its command line, where any user of the machine could read the password.
// Absent (no curl, or it failed): nullopt.
std::optional<double> curl_download_ms(const QString& server, const QString& user, const QString& password) {
    // Searched once per process; later runs reuse the path, or the empty result when curl is not
    // installed.
    static const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) return std::nullopt;
    const QString base = velto::normalize_server(server);
    QByteArray config;
    for (const char* action : {"get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
                               "get_series_categories", "get_series"}) {
        QByteArray url =
            velto::api_url(base, user, password, QStringLiteral("&action=") + QLatin1String(action)).toUtf8();
        // The address stands in double quotes in curl's configuration, so both special characters
        // are escaped. The backslash goes first: a"b becomes a\"b, whereas the other order would
        // double the backslash just added for the quote.
        url.replace('\\', "\\\\").replace('"', "\\\"");
        config += "url = \"" + url + "\"\noutput = \"/dev/null\"\n";
    }
    QProcess process;
    // "-K -" makes curl read its configuration from standard input, -f turns an HTTP error into a
    // failure, and -w prints the time of each finished transfer on a line of its own.
    process.start(curl, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-K"), QStringLiteral("-"),
                         QStringLiteral("-w"), QStringLiteral("%{time_total}\\n")});
    process.write(config);
    // curl reads the configuration up to the end of input, so without closing the channel it would
    // wait and run into the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    double total_s = 0;
    int transfers = 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double seconds = line.trimmed().toDouble(&ok);
        // Lines that are not a number, such as the empty piece after the last newline, are
        // skipped.
        if (ok) {
            total_s += seconds;
            ++transfers;
        }
    }
    // A sum over fewer than six transfers would look like a faster download, so it is dropped
    // instead of being compared with a full load.
    if (transfers != 6) return std::nullopt;
    return total_s * 1e3;
}

// Filled by timed_load, which expects a fresh one for each load: the gaps are kept as running
// maxima and would otherwise carry over.
struct Timing {
    double load_ms = 0;
    double download_ms = 0;
    double longest_gap_ms = 0;   // between progress reports from the start of a stream list to its end
    QString gap_where;           // the stream list and the bytes at both ends of that gap
    double arriving_gap_ms = 0;  // the same once the list's first bytes were reported: while bytes arrive
};

// One load with its progress reports timed.
ChannelList timed_load(const QString& server, const QString& user, const QString& password,
                       QList<velto::LoadStep>* steps, Timing* timing) {
    QElapsedTimer timer;
    timer.start();
    // -1 means that no stream list is in progress, so the next report starts a measurement instead
    // of ending a gap.
    qint64 last_ns = -1;
    qint64 last_bytes = 0;
    velto::LoadControl control;
    // Measures the silence between two reports of a stream list. With reports at 100 ms (0 bytes),
    // 160 ms (5000 bytes) and 190 ms (9000 bytes), the longest gap is 60 ms. The gap while bytes
    // arrive is 30 ms, because the 60 ms ended with the first bytes and was spent waiting for the
    // server.
    control.on_progress = [&](const velto::LoadProgress& p) {
        const qint64 now = timer.nsecsElapsed();
        const bool streaming = p.stage == velto::LoadProgress::Stage::Live ||
                               p.stage == velto::LoadProgress::Stage::Movies ||
                               p.stage == velto::LoadProgress::Stage::Series;
        if (streaming && last_ns >= 0 && ms(now - last_ns) > timing->longest_gap_ms) {
            timing->longest_gap_ms = ms(now - last_ns);
            timing->gap_where = QStringLiteral("stage %1, %2 to %3 bytes%4")
                                    .arg(static_cast<int>(p.stage))
                                    .arg(last_bytes)
                                    .arg(p.bytes)
                                    .arg(p.done ? QStringLiteral(", final report") : QString());
        }
        // last_bytes still holds the previous report here. It must be above zero, so the wait for
        // a list's first bytes is left out of this figure.
        if (streaming && last_ns >= 0 && last_bytes > 0)
            timing->arriving_gap_ms = std::max(timing->arriving_gap_ms, ms(now - last_ns));
        // A final report closes the list, so the time until the next list's first report is not
        // taken for a gap.
        last_ns = streaming && !p.done ? now : -1;
        last_bytes = p.bytes;
    };
    // `steps` may be null when the caller does not want the figures of the single steps, as in
    // link_medians.
    ChannelList list = velto::parse_xtream(server, user, password, control, steps);
    timing->load_ms = ms(timer.nsecsElapsed());
    return list;
}

// link_medians fills this by position, and the first eight members are plain doubles. Changing
// their order here without changing the return statement there would still compile and swap the
// printed figures.
struct Medians {
    double load = 0, download = 0, gap = 0, worst_gap = 0, arriving_gap = 0, worst_arriving_gap = 0;
    double load_cpu = 0, download_cpu = 0;
    std::optional<double> curl;  // curl's plain download, where curl is installed
};

// Takes turns between a load, a plain download and curl's download in each run, so that a change
// in the speed of the link or machine affects the compared figures alike. `runs` must be at least
// 1, because the maxima at the end are read from non-empty lists; main rejects smaller numbers.
Medians link_medians(const QString& server, const QString& user, const QString& password, int runs, const char* label) {
    QList<double> loads, downloads, gaps, arriving_gaps, load_cpus, download_cpus, curls;
    for (int run = 0; run < runs; ++run) {
        Timing t;
        const double cpu_before = cpu_ms();
        ChannelList list = timed_load(server, user, password, nullptr, &t);
        load_cpus.append(cpu_ms() - cpu_before);
        // Freeing the records falls between the two processor readings: the load's time is already
        // taken and the download's starts below, so neither includes it.
        list.clear();
        malloc_trim(0);
        loads.append(t.load_ms);
        gaps.append(t.longest_gap_ms);
        arriving_gaps.append(t.arriving_gap_ms);
        const double cpu_between = cpu_ms();
        downloads.append(plain_download_ms(server, user, password));
        download_cpus.append(cpu_ms() - cpu_between);
        const std::optional<double> by_curl = curl_download_ms(server, user, password);
        if (by_curl) curls.append(*by_curl);
        std::printf(
            "  %s run %d: load %.1f ms (CPU %.0f ms), plain download %.1f ms (CPU %.0f ms), curl %s, longest "
            "progress gap %.1f ms (%s), %.1f ms while bytes arrive\n",
            label, run + 1, t.load_ms, load_cpus.last(), downloads.last(), download_cpus.last(),
            by_curl ? qPrintable(QStringLiteral("%1 ms").arg(*by_curl, 0, 'f', 1)) : "not run", t.longest_gap_ms,
            qPrintable(t.gap_where), t.arriving_gap_ms);
    }
    std::optional<double> curl;
    // curl's median is given only when it succeeded in each run, so that it covers the same runs
    // as the other medians.
    if (curls.size() == runs) curl = median(curls);
    return {median(loads),
            median(downloads),
            median(gaps),
            *std::max_element(gaps.cbegin(), gaps.cend()),
            median(arriving_gaps),
            *std::max_element(arriving_gaps.cbegin(), arriving_gaps.cend()),
            median(load_cpus),
            median(download_cpus),
            curl};
}

// Works in two phases. The first repeats the load with its steps listed and its memory measured;
// the second calls link_medians to compare loads with plain downloads, for `server` and, if given,
// for `capped`. The summary joins both: the overall load time and memory come from the first
// phase, the ratios from the second.
int bench(const QString& server, const QString& user, const QString& password, int runs, const QString& capped) {
    QList<double> wall;
    qint64 records = 0;
    double bytes_per_record = 0;
    double first_bytes_per_record = 0;
    double records_mb = 0;
    qint64 peak_kib = 0;
    // Parse and build are processor time of the reading thread; download is wall time.
    std::printf("%-22s %12s %12s %10s %10s %10s %10s\n", "step", "bytes", "download ms", "parse cpu", "build cpu",
                "records", "");
    for (int run = 0; run < runs; ++run) {
        // Hands freed heap pages back to the system, so that leftovers of an earlier run do not
        // raise the starting figure and hide part of what the new records take.
        malloc_trim(0);
        const qint64 before = proc_status_kib("VmRSS:");
        QList<velto::LoadStep> steps;
        Timing timing;
        ChannelList list = timed_load(server, user, password, &steps, &timing);
        const qint64 wall_ns = static_cast<qint64>(timing.load_ms * 1e6);
        // The same again after the load, while `list` is still alive: temporary memory that the
        // load has freed goes, and the difference to `before` is close to what the records hold.
        malloc_trim(0);
        const qint64 after = proc_status_kib("VmRSS:");
        records = list.size();
        wall.append(timing.load_ms);
        // The status file counts in KiB. A growth of 51200 KiB over 100000 records is 51200 x 1024
        // / 100000, about 524 bytes each. An empty load keeps the former value, which avoids a
        // division by zero.
        if (records > 0) bytes_per_record = double(after - before) * 1024.0 / double(records);
        if (run == 0) {
            // The first load is the one that shows what a load costs: later ones reuse the heap it freed.
            first_bytes_per_record = bytes_per_record;
            records_mb = double(after - before) / 1024.0;
            // VmHWM is the highest resident size the process has reached and does not fall when
            // memory is freed, so it is read right after the first load, before later work can
            // raise it.
            peak_kib = proc_status_kib("VmHWM:");
        }
        std::printf("run %d\n", run + 1);
        for (const auto& s : steps) {
            std::printf("  %-20s %12lld %12.1f %10.1f %10.1f %10lld\n", qPrintable(s.action),
                        static_cast<long long>(s.bytes), ms(s.download_ns), ms(s.parse_ns), ms(s.build_ns),
                        static_cast<long long>(s.records));
        }
        std::printf("  wall %.1f ms, %lld records, %.0f records/s, %.0f resident bytes per record held\n", ms(wall_ns),
                    static_cast<long long>(records), records / (double(wall_ns) / 1e9), bytes_per_record);
        list.clear();
    }

    std::printf("links (load and a plain download of the same six answers, alternating):\n");
    const Medians loopback = link_medians(server, user, password, runs, "loopback");
    std::optional<Medians> slow;
    if (!capped.isEmpty()) slow = link_medians(capped, user, password, runs, "capped");

    const double wall_median = median(wall);
    std::printf("median over %d run(s): load %.1f ms, %.0f records/s\n", runs, wall_median,
                records / (wall_median / 1000.0));
    // Gives 0 when the divisor is 0, for example a memory ratio after a load without records.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const auto gaps = [](const Medians& m) {
        std::printf(
            "          longest progress gap %.1f ms (worst run %.1f ms); while bytes arrive %.1f ms (worst %.1f ms)\n",
            m.gap, m.worst_gap, m.arriving_gap, m.worst_arriving_gap);
        std::printf("          CPU of this process: load %.0f ms, plain download %.0f ms\n", m.load_cpu,
                    m.download_cpu);
    };
    const auto by_curl = [&](const Medians& m) {
        if (m.curl) std::printf("          against curl's download (%.1f ms): %.2f\n", *m.curl, ratio(m.load, *m.curl));
    };
    std::printf("loopback: load %.1f ms / plain download %.1f ms = %.2f\n", loopback.load, loopback.download,
                ratio(loopback.load, loopback.download));
    by_curl(loopback);
    gaps(loopback);
    if (slow) {
        std::printf("capped:   load %.1f ms / plain download %.1f ms = %.3f\n", slow->load, slow->download,
                    ratio(slow->load, slow->download));
        by_curl(*slow);
        gaps(*slow);
    }
    const double peak_mb = double(peak_kib) / 1024.0;
    std::printf(
        "memory: peak resident %.1f MB (whole process, first load), records hold %.1f MB (%.0f bytes each); "
        "peak / records = %.2f; peak - 1.3 x records = %.1f MB\n",
        peak_mb, records_mb, first_bytes_per_record, ratio(peak_mb, records_mb), peak_mb - 1.3 * records_mb);
    // Judged by the record count of the last run in the first phase.
    return records > 0 ? exit_ok : exit_empty;
}

// "--progress": the load's progress lines on standard error, rewritten in place on a terminal.
class ProgressPrinter {
public:
    // The choice is made once from standard error, where the lines go, so redirecting standard
    // output does not affect it.
    ProgressPrinter() : tty_(isatty(fileno(stderr)) != 0) {}
    ~ProgressPrinter() {
        // On a terminal the text stands on an unfinished line, so a newline is needed before other
        // output. Nothing is added if no text was shown.
        if (tty_ && printed_) std::fputc('\n', stderr);
    }
    void show(const QString& text) {
        const QByteArray line = text.toUtf8();
        // The carriage return goes back to the start of the line and the escape sequence erases
        // it, so a shorter text leaves no remains of a longer one. In a log file, each text gets a
        // line of its own instead.
        if (tty_)
            std::fprintf(stderr, "\r\033[K%s", line.constData());
        else
            std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        printed_ = true;
    }

private:
    bool tty_;
    bool printed_ = false;
};

// Reads the bytes of a playlist and drops them: the floor under the read time.
qint64 bytes_only(const QString& source) {
    qint64 total = 0;
    if (velto::is_m3u_url(source)) {
        const auto r = velto::http_get_stream(source, {{"User-Agent", "velto-catalogue"}}, 30000,
                                              [&](char*, qsizetype size) { total += size; });
        if (!r.ok()) std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return total;
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // read() gives 0 at the end of the file and -1 on an error; both end the loop.
    for (qint64 got; (got = file.read(block.data(), block.size())) > 0;) total += got;
    return total;
}

// Reads the playlist `runs` times with its records built, then `runs` times as bare bytes. The
// ratio of the two medians tells how much time the parsing adds: 300 ms against 100 ms prints
// 3.00.
int bench_m3u(const QString& source, int runs) {
    QList<double> wall, cpu, floor;
    qsizetype records = 0;
    qint64 bytes = 0;
    for (int run = 0; run < runs; ++run) {
        malloc_trim(0);
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = cpu_ms();
        velto::M3uResult result = velto::read_m3u(source, [&](qint64 read, qsizetype) {
            // Overwritten with each report, so the last count reported is the one printed as the
            // size.
            bytes = read;
            return true;
        });
        const qint64 wall_ns = timer.nsecsElapsed();
        cpu.append(cpu_ms() - cpu_start);
        records = result.channels.size();
        qsizetype movies = 0;
        // Adds 1 for each movie, as a true comparison converts to 1. Whatever is not a movie is
        // printed as live in the line below.
        for (const auto& c : std::as_const(result.channels)) movies += c->stream_type() == QLatin1String("movie");
        wall.append(ms(wall_ns));
        std::printf(
            "run %d: %.1f ms (%.1f ms processor), %lld entries (%lld live, %lld movies), %.1f MB, %.0f entries/s, "
            "peak resident so far %.1f MB\n",
            run + 1, ms(wall_ns), cpu.last(), static_cast<long long>(records), static_cast<long long>(records - movies),
            static_cast<long long>(movies), double(bytes) / 1e6, records / (double(wall_ns) / 1e9),
            double(proc_status_kib("VmHWM:")) / 1024.0);
        result.channels.clear();
    }
    // Peak before the bytes-only pass, so it shows what a read with its records costs.
    const qint64 peak_kib = proc_status_kib("VmHWM:");
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        (void)bytes_only(source);
        floor.append(ms(timer.nsecsElapsed()));
    }
    const double wall_median = median(wall), floor_median = median(floor);
    std::printf(
        "median over %d run(s): read %.1f ms (%.1f ms processor), bytes alone %.1f ms (read/bytes %.2f), "
        "%.0f entries/s\n",
        runs, wall_median, median(cpu), floor_median, floor_median > 0 ? wall_median / floor_median : 0.0,
        records / (wall_median / 1000.0));
    std::printf("peak resident %.1f MB (whole process)\n", double(peak_kib) / 1024.0);
    return records > 0 ? exit_ok : exit_empty;
}

}  // namespace

// Takes the options out of the argument list first, wherever they stand, so that what remains is
// the command and its positional arguments. The m3u command is handled before the password check
// because it needs no account; series, vod and load follow in that order. Results go to standard
// output, while progress and error messages go to standard error.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool summary = args.removeAll(QStringLiteral("--summary")) > 0;
    const bool bench_mode = args.removeAll(QStringLiteral("--bench")) > 0;
    const bool progress = args.removeAll(QStringLiteral("--progress")) > 0;
    QString capped;
    if (const qsizetype at = args.indexOf(QStringLiteral("--capped")); at >= 0) {
        // value() gives an empty string when --capped is the last argument, so a missing server is
        // caught by the same test as an empty one.
        capped = args.value(at + 1);
        if (capped.isEmpty() || !bench_mode) return usage(QStringLiteral("--capped needs a SERVER and --bench"));
        // Removes the option together with its value; otherwise the value would be counted as a
        // positional argument.
        args.remove(at, 2);
    }
    int runs = 1;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0) {
        bool ok = false;
        runs = args.value(at + 1).toInt(&ok);
        // A missing value fails the number conversion too. The lower limit of 1 matters to the
        // benchmarks, which read maxima and last elements from lists with one entry per run.
        if (!ok || runs < 1) return usage(QStringLiteral("--runs needs a positive number"));
        args.remove(at, 2);
    }
    // The known options are gone by now, so anything still starting with two dashes is unknown.
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("--"))) return usage(QStringLiteral("unknown option %1").arg(a));
    }
    if (args.isEmpty()) return usage(QStringLiteral("no command"));
    const QString command = args.takeFirst();
    if ((summary || progress) && command != QLatin1String("load")) {
        return usage(QStringLiteral("--summary and --progress go with load"));
    }
    if (bench_mode && command != QLatin1String("load") && command != QLatin1String("m3u")) {
        return usage(QStringLiteral("--bench goes with load or m3u"));
    }
    if (summary && bench_mode) return usage(QStringLiteral("--summary and --bench exclude each other"));

    Out out;
    if (command == QLatin1String("m3u")) {
        if (args.size() != 1) return usage(QStringLiteral("m3u takes one SOURCE"));
        if (bench_mode) {
            out.flush();
            return bench_m3u(args[0], runs);
        }
        const ChannelList list = velto::parse_m3u(args[0]);
        for (const auto& c : list) out.line(record_json(*c, false));
        return list.isEmpty() ? exit_empty : exit_ok;
    }

    // An unknown command gets 3 here as well, but it is rejected below before the number is used.
    const int wanted = command == QLatin1String("load") ? 2 : 3;
    if (command != QLatin1String("load") && command != QLatin1String("series") && command != QLatin1String("vod")) {
        return usage(QStringLiteral("unknown command %1").arg(command));
    }
    if (args.size() != wanted)
        return usage(QStringLiteral("%1 takes %2 arguments").arg(command, QString::number(wanted)));
    // Tests whether the variable is set, not whether it has content, so an empty password can be
    // given on purpose.
    if (!qEnvironmentVariableIsSet("VELTO_PASSWORD")) return usage(QStringLiteral("VELTO_PASSWORD is not set"));
    const QString password = qEnvironmentVariable("VELTO_PASSWORD");
    const QString& server = args[0];
    const QString& user = args[1];

    if (command == QLatin1String("series")) {
        // The whole series is put together as one line:
        // {"info":...,"seasons":{"1":[...],"2":[...]}}, with the season names as keys and the
        // episodes as detailed records.
        const auto [seasons, info] = velto::parse_series_info(server, user, password, args[2]);
        QByteArray text = "{\"info\":" + compact(info) + ",\"seasons\":{";
        bool first = true;
        for (const auto& [name, episodes] : seasons) {
            if (!first) text += ',';
            first = false;
            append_string(text, name);
            text += ":[";
            for (qsizetype i = 0; i < episodes.size(); ++i) {
                if (i) text += ',';
                text += record_json(*episodes[i], true);
            }
            text += ']';
        }
        text += "}}";
        out.line(text);
        return seasons.isEmpty() ? exit_empty : exit_ok;
    }
    if (command == QLatin1String("vod")) {
        const auto movie = velto::parse_vod_info(server, user, password, args[2]);
        // A movie that was not found still gives a line, the word null, so a reader of the output
        // gets one line either way; the exit code tells the cases apart.
        out.line(movie ? compact(QJsonObject::fromVariantMap(*movie)) : QByteArray("null"));
        return movie ? exit_ok : exit_empty;
    }

    // load: the account first, as the sign-in does.
    std::optional<ProgressPrinter> printer;
    // A first text is shown before the sign-in, so the terminal is not blank while the server is
    // being asked.
    if (progress) {
        printer.emplace();
        printer->show(velto::progress_text({}));
    }
    const auto account = velto::get_user_data(server, user, password);
    out.line(compact(masked_account(account)));
    // Stays empty when there is no answer, when it is not an object or when it has no "error"
    // text, and the load then goes ahead.
    const QString error =
        account && account->isObject() ? account->toObject().value(QStringLiteral("error")).toString() : QString();
    // These two answers end the command after the account line has been queued. Any other error
    // text does not stop it, and the catalogue is still requested.
    if (error == QLatin1String("AUTH_FAILED") || error == QLatin1String("ISP_REDIRECTION")) return exit_empty;
    if (bench_mode) {
        // The benchmark prints with printf, so the queued account line has to be written out first
        // to stay ahead of it.
        out.flush();
        return bench(server, user, password, runs, capped);
    }
    velto::LoadControl control;
    if (printer) control.on_progress = [&](const velto::LoadProgress& p) { printer->show(velto::progress_text(p)); };
    const ChannelList list = velto::parse_xtream(server, user, password, control);
    // Destroys the printer now and so ends the progress line before the results are written.
    printer.reset();
    if (summary) {
        // QMap keeps its keys sorted and creates a missing counter as 0, so the increments below
        // need no check for the first record of a type or group.
        QMap<QString, qsizetype> types;
        QMap<QString, QMap<QString, qsizetype>> categories;
        for (const auto& c : list) {
            ++types[c->stream_type()];
            // Counts by type and then by group, so a group name used by both live channels and
            // movies gets two separate counts.
            ++categories[c->stream_type()][c->group()];
        }
        QJsonObject t, cats;
        for (auto it = types.cbegin(); it != types.cend(); ++it) t[it.key()] = it.value();
        for (auto it = categories.cbegin(); it != categories.cend(); ++it) {
            QJsonObject per;
            for (auto c = it.value().cbegin(); c != it.value().cend(); ++c) per[c.key()] = c.value();
            cats[it.key()] = per;
        }
        out.line(compact(QJsonObject{{QStringLiteral("total"), list.size()},
                                     {QStringLiteral("stream_types"), t},
                                     {QStringLiteral("categories"), cats}}));
    } else {
        for (const auto& c : list) out.line(record_json(*c, false));
    }
    return list.isEmpty() ? exit_empty : exit_ok;
}
