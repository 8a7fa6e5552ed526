// The catalogue load: categories, then the stream list with the category map and the field mapping of its
// section, for live, movies and series. The first bytes of an input give the sizes of the pieces the stream
// lists arrive in (velto::fuzz::Pieces); the rest holds the six answers in call order, split at the line
// "--velto-next-answer--". Answers the input lacks are empty bodies.
//
// Each input is loaded twice: with the stream lists read as they arrive, in those pieces, and read whole.
// Both readers must give the same records.
#include <QByteArrayList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "playlist/xtream.h"

namespace {

QByteArrayList split_answers(const QByteArray& input) {
    static const QByteArray separator = "\n--velto-next-answer--\n";
    QByteArrayList answers;
    qsizetype start = 0;
    for (qsizetype at = input.indexOf(separator); at >= 0; at = input.indexOf(separator, start)) {
        answers << input.mid(start, at - start);
        start = at + separator.size();
    }
    answers << input.mid(start);
    return answers;
}

// As the network gives it: through the sink in pieces, or whole. Each piece is a buffer of its own with the
// writable room after it that the HTTP helper gives, filled with junk the reader must not take for data.
velto::HttpResponse deliver(const QByteArray& body, const velto::HttpBodySink* sink,
                            const velto::fuzz::Pieces& pieces) {
    velto::HttpResponse r = velto::fuzz::answer(sink ? QByteArray() : body);
    r.body_bytes = body.size();
    if (sink) {
        pieces.split(body, [&](QByteArrayView piece) {
            std::vector<char> buffer(static_cast<std::size_t>(piece.size() + velto::http_body_padding), '"');
            std::memcpy(buffer.data(), piece.data(), static_cast<std::size_t>(piece.size()));
            (*sink)(buffer.data(), piece.size());
            return true;
        });
    }
    return r;
}

QStringList load(const QByteArrayList& answers, const velto::fuzz::Pieces& pieces, bool buffered) {
    velto::set_buffered_lists_for_testing(buffered);
    qsizetype next = 0;
    const velto::ChannelList channels = velto::read_xtream(
        velto::fuzz::kServer, velto::fuzz::kUser, velto::fuzz::kPassword,
        [&](const QString&, const velto::HttpBodySink* sink) { return deliver(answers.value(next++), sink, pieces); });
    QStringList records;
    for (const velto::ChannelPtr& channel : channels) {
        velto::fuzz::touch(*channel);
        records << channel->name() + QChar(0) + channel->url() + QChar(0) + channel->group() + QChar(0) +
                       channel->logo().value_or(QStringLiteral("-")) + QChar(0) + QString::number(channel->added()) +
                       QChar(0) + channel->stream_type() + QChar(0) + channel->stream_id().toString();
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    if (size < velto::fuzz::Pieces::header) return 0;
    const velto::fuzz::Pieces pieces(data);
    const QByteArrayList answers =
        split_answers(velto::fuzz::bytes(data + velto::fuzz::Pieces::header, size - velto::fuzz::Pieces::header));
    const QStringList streamed = load(answers, pieces, false);
    const QStringList whole = load(answers, pieces, true);
    if (streamed != whole) {
        // Shown when the crashing input is run alone.
        const auto show = [](const QStringList& records) {
            return (records.join('\n').replace(QChar(0), QLatin1String(" | ")) + '\n').toLocal8Bit();
        };
        std::fprintf(stderr, "--- read as it arrives:\n%s--- read whole:\n%s", show(streamed).constData(),
                     show(whole).constData());
        std::abort();
    }
    return 0;
}
