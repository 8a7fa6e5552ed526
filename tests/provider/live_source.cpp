/*
 * Plays an MPEG-TS file as an endless stream by rewriting its packets on the way out. live_source
 * loads and checks a file once, measuring its duration and byte rate, and hands out a shared
 * read-only object. Each reader brings its own State to read, which copies packets and has their
 * continuity counters and time stamps adjusted, so several readers can use one source
 * independently. Times are in 90 kHz ticks.
 */
#include "live_source.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>

namespace velto::testing::detail {

namespace {

constexpr int kPacket = 188;
// PCR bases, PTS and DTS are 33-bit values and start again from 0 here, after about 26.5 hours at
// 90 kHz.
constexpr qint64 kWrap = qint64(1) << 33;

// The 33 bits are spread over five bytes as groups of 3, 15 and 15, each followed by a marker bit
// that the masks and shifts leave out.
qint64 read_timestamp(const uchar* p) {
    return (qint64(p[0] & 0x0E) << 29) | (qint64(p[1]) << 22) | (qint64(p[2] & 0xFE) << 14) | (qint64(p[3]) << 7) |
           (qint64(p[4]) >> 1);
}

// Inverse of read_timestamp. The prefix and marker in the first byte are kept and the other two
// markers are set: 90000 gives 05 BF 21 in the last three bytes.
void write_timestamp(uchar* p, qint64 ts) {
    p[0] = static_cast<uchar>((p[0] & 0xF1) | ((ts >> 29) & 0x0E));
    p[1] = static_cast<uchar>(ts >> 22);
    p[2] = static_cast<uchar>(((ts >> 14) & 0xFE) | 1);
    p[3] = static_cast<uchar>(ts >> 7);
    p[4] = static_cast<uchar>(((ts << 1) & 0xFE) | 1);
}

// Where the PES header's time stamps are, when this packet starts a PES packet that has them.
struct PesStamps {
    int pts = -1;
    int dts = -1;
};

// The offsets count from the start of the packet, and -1 means that the stamp is absent.
PesStamps find_stamps(const uchar* pkt) {
    PesStamps s;
    if (!(pkt[1] & 0x40)) return s;
    const int afc = (pkt[3] >> 4) & 3;
    if (!(afc & 1)) return s;
    int payload = 4;
    if (afc & 2) payload += 1 + pkt[4];
    // Checked before the payload is read, since the adaptation field length comes from the data
    // and could point past the packet. Fourteen bytes reach to the end of a PTS.
    if (payload + 14 > kPacket) return s;
    const uchar* p = pkt + payload;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1) return s;
    const uchar stream_id = p[3];
    // Packets with these stream ids have no flags byte, so p[7] would be ordinary data.
    if (stream_id == 0xBC || stream_id == 0xBE || stream_id == 0xBF || (stream_id >= 0xF0 && stream_id <= 0xF2) ||
        stream_id == 0xF8 || stream_id == 0xFF)
        return s;
    const int flags = p[7] >> 6;
    if (flags & 2) s.pts = payload + 9;
    if (flags == 3 && payload + 19 <= kPacket) s.dts = payload + 14;
    return s;
}

void shift_packet(uchar* pkt, qint64 offset, QHash<int, int>& continuity) {
    const int pid = ((pkt[1] & 0x1F) << 8) | pkt[2];
    const int afc = (pkt[3] >> 4) & 3;
    auto it = continuity.find(pid);
    // The first packet of a PID keeps its own counter. Later ones count on from the last value, 15
    // being followed by 0, and a packet without payload repeats it. This happens in the first pass
    // too, so the next pass can carry on.
    int cc = it == continuity.end() ? (pkt[3] & 0x0F) : *it;
    if (it != continuity.end() && (afc & 1)) cc = (cc + 1) & 0x0F;
    pkt[3] = static_cast<uchar>((pkt[3] & 0xF0) | cc);
    continuity.insert(pid, cc);
    if (offset == 0) return;
    // A length of 7 covers the flags byte and the six PCR bytes.
    if ((afc & 2) && pkt[4] >= 7 && (pkt[5] & 0x10)) {
        uchar* pcr = pkt + 6;
        qint64 base = (qint64(pcr[0]) << 25) | (qint64(pcr[1]) << 17) | (qint64(pcr[2]) << 9) | (qint64(pcr[3]) << 1) |
                      (pcr[4] >> 7);
        base = (base + offset) % kWrap;
        pcr[0] = static_cast<uchar>(base >> 25);
        pcr[1] = static_cast<uchar>(base >> 17);
        pcr[2] = static_cast<uchar>(base >> 9);
        pcr[3] = static_cast<uchar>(base >> 1);
        // The low bits belong to the reserved field and the PCR extension, which a shift by whole
        // 90 kHz ticks leaves alone.
        pcr[4] = static_cast<uchar>((pcr[4] & 0x7F) | ((base & 1) << 7));
    }
    const PesStamps s = find_stamps(pkt);
    if (s.pts >= 0) write_timestamp(pkt + s.pts, (read_timestamp(pkt + s.pts) + offset) % kWrap);
    if (s.dts >= 0) write_timestamp(pkt + s.dts, (read_timestamp(pkt + s.dts) + offset) % kWrap);
}

std::shared_ptr<const LiveSource> load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    auto source = std::make_shared<LiveSource>();
    source->data = file.readAll();
    source->data.truncate(source->data.size() / kPacket * kPacket);
    if (source->data.isEmpty()) return nullptr;
    qint64 first = -1, last = -1;
    for (qsizetype at = 0; at < source->data.size(); at += kPacket) {
        const auto* pkt = reinterpret_cast<const uchar*>(source->data.constData() + at);
        if (pkt[0] != 0x47) return nullptr;
        const PesStamps s = find_stamps(pkt);
        if (s.pts < 0) continue;
        const qint64 pts = read_timestamp(pkt + s.pts);
        // Presentation order can differ from packet order, so the smallest and largest stamps are
        // searched for over the whole file.
        first = first < 0 ? pts : std::min(first, pts);
        last = std::max(last, pts);
    }
    if (first < 0 || last <= first) return nullptr;
    source->duration_90k = last - first + 3600;  // one 25 fps frame past the last time stamp
    // With stamps from 90000 to 986400 the duration is 900000 ticks, or 10000 ms; a file of
    // 1880000 bytes then has 188 bytes per ms.
    source->bytes_per_ms = double(source->data.size()) / (double(source->duration_90k) / 90.0);
    return source;
}

}  // namespace

QByteArray LiveSource::read(State& state, qint64 max_bytes) const {
    // Needs non-empty data, which load ensures. A limit below 188 still yields one packet.
    const qint64 packets = std::max<qint64>(1, max_bytes / kPacket);
    QByteArray out;
    out.resize(packets * kPacket);
    auto* dst = reinterpret_cast<uchar*>(out.data());
    for (qint64 n = 0; n < packets; ++n) {
        std::memcpy(dst + n * kPacket, data.constData() + state.position, kPacket);
        shift_packet(dst + n * kPacket, (state.pass * duration_90k) % kWrap, state.continuity);
        state.position += kPacket;
        // The jump back can fall in the middle of a read. The continuity map is kept, and the
        // higher pass makes the next stamps follow on.
        if (state.position >= data.size()) {
            state.position = 0;
            ++state.pass;
        }
    }
    return out;
}

std::shared_ptr<const LiveSource> live_source(const QString& path) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const LiveSource>> loaded;
    // Held while loading as well, so that two callers cannot load the same file twice. A failed
    // load is not remembered, and the next call tries again.
    QMutexLocker lock(&mutex);
    auto it = loaded.find(path);
    if (it != loaded.end()) return *it;
    auto source = load(path);
    if (source) loaded.insert(path, source);
    return source;
}

}  // namespace velto::testing::detail
