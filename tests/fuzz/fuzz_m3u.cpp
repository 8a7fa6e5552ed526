// M3U playlists: any bytes, read whole and read as they arrive in pieces; both must give the same records.
//
// The first four bytes of an input set the reading up, the rest is the playlist:
//   byte 0, bit 0     a download (1) or a local file (0)
//   byte 0, bits 1-3  the character set a download's server declares (kCharsets)
//   bytes 1-3         the sizes of the pieces, 1 to 256 bytes, used in turn
// A local file is also read through parse_m3u itself, which must agree with the reader fed whole.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "playlist/m3u.h"

namespace {

constexpr std::size_t kHeader = 1 + velto::fuzz::Pieces::header;
constexpr std::array<const char*, 8> kCharsets = {"",       "utf-8",       "ISO-8859-1", "windows-1251",
                                                  "UTF-16", "no-such-set", "KOI8-R",     " Utf8 "};

struct Read {
    QStringList records;
    bool not_a_playlist = false;
    QString reason;
    bool operator==(const Read&) const = default;
};

QStringList describe(const velto::ChannelList& channels) {
    QStringList records;
    for (const velto::ChannelPtr& channel : channels) {
        velto::fuzz::touch(*channel);
        records << channel->name() + QChar(0) + channel->url() + QChar(0) + channel->group() + QChar(0) +
                       channel->logo().value_or(QStringLiteral("-")) + QChar(0) + channel->stream_type() + QChar(0) +
                       channel->tvg_id();
    }
    return records;
}

// Without `pieces`, the whole playlist in one feed.
Read read(QByteArrayView playlist, velto::M3uReader::Origin origin, const char* charset,
          const velto::fuzz::Pieces* pieces) {
    velto::M3uReader reader(origin);
    if (*charset) reader.set_declared_charset(charset);
    bool going = true;
    if (!pieces) {
        going = reader.feed(playlist);
    } else {
        // Each piece is a copy of its own, so reading past a piece's end shows up under AddressSanitizer.
        pieces->split(playlist, [&](QByteArrayView piece) { return going = reader.feed(piece.toByteArray()); });
    }
    if (going) reader.finish();
    return {describe(reader.take_channels()), reader.not_a_playlist(), reader.not_a_playlist_reason()};
}

// A mismatch is a bug: both reads go to standard error (shown when the crashing input is run alone).
[[noreturn]] void mismatch(const char* what, const Read& a, const Read& b) {
    const auto show = [](const Read& r) {
        QString text = QStringLiteral("not a playlist: %1 (%2)\n").arg(r.not_a_playlist).arg(r.reason);
        for (const QString& record : r.records) text += QString(record).replace(QChar(0), QLatin1String(" | ")) + '\n';
        return text.toLocal8Bit();
    };
    std::fprintf(stderr, "%s\n--- whole:\n%s--- other:\n%s", what, show(a).constData(), show(b).constData());
    std::abort();
}

QString scratch_file() {
    // One file per fuzzing process, removed when it ends.
    static const struct Scratch {
        QString path = QDir(QDir::tempPath())
                           .filePath(QStringLiteral("velto-fuzz-m3u-%1.m3u").arg(QCoreApplication::applicationPid()));
        ~Scratch() { QFile::remove(path); }
    } scratch;
    return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    if (size < kHeader) return 0;
    const bool download = data[0] & 1;
    const auto origin = download ? velto::M3uReader::Origin::Download : velto::M3uReader::Origin::File;
    const char* charset = download ? kCharsets[(data[0] >> 1) & 7] : "";
    const velto::fuzz::Pieces pieces(data + 1);
    const QByteArray playlist = velto::fuzz::bytes(data + kHeader, size - kHeader);

    const Read whole = read(playlist, origin, charset, nullptr);
    if (const Read cut = read(playlist, origin, charset, &pieces); cut != whole) mismatch("read in pieces", whole, cut);

    if (!download) {
        const QString path = scratch_file();
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
            file.write(playlist);
        }
        const velto::M3uResult from_file = velto::read_m3u(path);
        const Read file{describe(from_file.channels), from_file.not_a_playlist, whole.reason};
        if (file != whole) mismatch("read from a file", whole, file);
    }
    return 0;
}
