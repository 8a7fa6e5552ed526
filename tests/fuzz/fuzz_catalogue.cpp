// The catalogue load: categories, then the stream list with the category map and the field mapping of its
// section, for live, movies and series. One input holds the six answers in call order, split at the line
// "--velto-next-answer--"; answers the input lacks are empty bodies.
//
// Each input is loaded twice: with the stream lists read as they arrive (in pieces of 61 bytes, so that
// entries, escapes and UTF-8 sequences are cut everywhere) and read whole. Both readers must give the same
// records.
#include <QByteArrayList>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "playlist/xtream.h"

namespace {

constexpr qsizetype kPiece = 61;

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

// As the network gives it: through the sink in pieces (each with writable padding after it), or whole.
velto::HttpResponse deliver(const QByteArray& body, const velto::HttpBodySink* sink) {
    velto::HttpResponse r = velto::fuzz::answer(sink ? QByteArray() : body);
    r.body_bytes = body.size();
    if (sink) {
        std::vector<char> piece(kPiece + velto::http_body_padding);
        for (qsizetype at = 0; at < body.size(); at += kPiece) {
            const qsizetype size = std::min(kPiece, body.size() - at);
            std::memcpy(piece.data(), body.constData() + at, static_cast<std::size_t>(size));
            (*sink)(piece.data(), size);
        }
    }
    return r;
}

QStringList load(const QByteArrayList& answers, bool buffered) {
    velto::set_buffered_lists_for_testing(buffered);
    qsizetype next = 0;
    const velto::ChannelList channels = velto::read_xtream(
        velto::fuzz::kServer, velto::fuzz::kUser, velto::fuzz::kPassword,
        [&](const QString&, const velto::HttpBodySink* sink) { return deliver(answers.value(next++), sink); });
    QStringList records;
    for (const velto::ChannelPtr& channel : channels) {
        velto::fuzz::touch(*channel);
        records << channel->name() + QChar(0) + channel->url() + QChar(0) + channel->group() + QChar(0) +
                       channel->logo().value_or(QStringLiteral("-")) + QChar(0) + QString::number(channel->added());
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    const QByteArrayList answers = split_answers(velto::fuzz::bytes(data, size));
    if (load(answers, false) != load(answers, true)) std::abort();
    return 0;
}
