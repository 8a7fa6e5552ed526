#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

#include "playlist/channel.h"
#include "playlist/http_client.h"

namespace velto {

class PlaylistSecrets;

// Called while a playlist is read, with the bytes read and the entries made so far; returning false
// stops the read (the records made so far are kept in the result).
using M3uProgress = std::function<bool(qint64 bytes, qsizetype entries)>;

struct M3uResult {
    ChannelList channels;
    QString error;                  // empty when the whole playlist was read; otherwise the logged reason (masked)
    bool not_a_playlist = false;    // the source holds something else (an HTML page, binary data)
    QString not_a_playlist_reason;  // "an HTML page", "binary data"
    bool stopped = false;           // the progress callback or the cancel token stopped the read
};

// Turns the bytes of a playlist into records while they arrive, one line at a time: only the line being
// read is held, never the whole playlist.
//
// Lines end at "\n", "\r\n" or "\r" (with `all_breaks`, as for downloaded playlists, also at the other
// Unicode line breaks). "#EXTINF:" describes the next entry: its name is the text after the first comma
// outside a quoted attribute; "group-title", "tvg-logo" and "tvg-id" are its attributes. "#EXTGRP:" names
// the group of the entries after it that have no "group-title" of their own. Other "#" lines are ignored;
// every other line is an entry's address. An entry is a movie when its address has a "movie" or "series"
// path segment or ends in a video file extension, a live channel otherwise.
class M3uReader {
public:
    // How bytes that are not valid UTF-8 are read: a local file drops them; a download without a declared
    // character set reads such a line as Latin-1.
    enum class Origin { File, Download };
    explicit M3uReader(Origin origin);
    ~M3uReader();
    M3uReader(const M3uReader&) = delete;
    M3uReader& operator=(const M3uReader&) = delete;

    // The character set the server declared ("charset=" of its Content-Type); before the first feed.
    void set_declared_charset(const QByteArray& name);
    // Shows every entry's address to `secrets` as it is read; before the first feed.
    void watch_secrets(PlaylistSecrets* secrets);
    // False once the input has shown it is no playlist; the caller stops reading then.
    bool feed(QByteArrayView bytes);
    // The last line needs no line break after it.
    void finish();

    [[nodiscard]] bool not_a_playlist() const;
    [[nodiscard]] QString not_a_playlist_reason() const;  // "an HTML page", "binary data"
    [[nodiscard]] qsizetype entries() const;
    // True once an entry beyond max_list_records came; it and the rest are not read.
    [[nodiscard]] bool full() const;
    [[nodiscard]] ChannelList take_channels();

private:
    struct State;
    std::unique_ptr<State> d;
};

// Reads a playlist from a local file or an http(s) URL, line by line as the bytes arrive. Never throws;
// a failure is logged as "Error parsing M3U: ..." (masked) and leaves the records read before it.
// The account password the address and the entries show is remembered for masking (PlaylistSecrets) before
// the records are returned, so none of them is logged or stored with it in clear.
// A missing local file gives an empty result without a message. `cancel` stops the read from another
// thread at once (a stopped read logs nothing).
[[nodiscard]] M3uResult read_m3u(const QString& source, const M3uProgress& progress = {},
                                 CancelToken* cancel = nullptr);

// read_m3u's records alone.
[[nodiscard]] ChannelList parse_m3u(const QString& source);

// Whether a sign-in text names a downloadable playlist rather than a local file.
[[nodiscard]] bool is_m3u_url(const QString& source);

}  // namespace velto
