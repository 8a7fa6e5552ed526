/*
 * Opens the source with libavformat, reads a stated length in AV_TIME_BASE units and gives it back
 * in milliseconds. The streams are probed only when the opened container states no length, since
 * probing reads more data. The result is 0 when opening fails or no length turns up.
 */
#include "player/container_duration.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "player/ffmpeg_log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace velto {

qint64 container_duration_ms(const QString& url_or_path, int timeout_ms) {
    route_ffmpeg_log();
    const QFileInfo info(url_or_path);
    const QByteArray target = info.isFile() ? QFile::encodeName(info.absoluteFilePath()) : url_or_path.toUtf8();
    AVDictionary* options = nullptr;
    // In microseconds, so 5000 ms becomes 5000000; widening to qint64 first keeps a long timeout
    // from overflowing int.
    av_dict_set(&options, "rw_timeout", QByteArray::number(qint64(timeout_ms) * 1000).constData(), 0);
    av_dict_set(&options, "timeout", QByteArray::number(qint64(timeout_ms) * 1000).constData(), 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, target.constData(), nullptr, &options);
    av_dict_free(&options);
    // A failed avformat_open_input() has already freed the context, so nothing is left to close
    // here.
    if (opened < 0 || !context) return 0;
    qint64 duration = 0;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        duration = av_rescale(context->duration, 1000, AV_TIME_BASE);
    if (duration <= 0 && avformat_find_stream_info(context, nullptr) >= 0) {
        if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
            duration = av_rescale(context->duration, 1000, AV_TIME_BASE);
        for (unsigned i = 0; duration <= 0 && i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                duration = std::max<qint64>(duration, av_rescale_q(stream->duration, stream->time_base, {1, 1000}));
        }
    }
    avformat_close_input(&context);
    return duration;
}

}  // namespace velto
