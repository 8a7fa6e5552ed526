// M3U playlists: any bytes as the contents of a local playlist file, read by parse_m3u itself.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "fuzz_support.h"
#include "playlist/m3u.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    // One file per fuzzing process, removed when it ends.
    static const struct Scratch {
        QString path = QDir(QDir::tempPath())
                           .filePath(QStringLiteral("velto-fuzz-m3u-%1.m3u").arg(QCoreApplication::applicationPid()));
        ~Scratch() { QFile::remove(path); }
    } scratch;
    const QString& path = scratch.path;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    for (const velto::ChannelPtr& channel : velto::parse_m3u(path)) velto::fuzz::touch(*channel);
    return 0;
}
