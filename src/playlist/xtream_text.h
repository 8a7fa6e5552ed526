#pragma once

// Small text helpers shared by the catalogue calls (xtream.cpp) and the account and details calls
// (xtream_details.cpp), so both write addresses and log lines the same way.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "playlist/channel.h"
#include "playlist/http_client.h"
#include "shell/log.h"

namespace velto::xtream_text {

inline void log_masked(const QString& line) { log_line(mask_credentials(line)); }

inline QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

inline QString final_url_text(const HttpResponse& r) { return r.final_url.toString(QUrl::FullyEncoded); }

inline QString body_text(const QByteArray& body) { return QString::fromUtf8(body); }

}  // namespace velto::xtream_text
