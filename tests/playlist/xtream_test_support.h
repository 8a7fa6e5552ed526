#pragma once

// What the Xtream loader tests share: the account they sign in with, the local provider serving a generated
// catalogue per test function, and small readers of the server's own answers.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>
#include <thread>

#include "local_provider.h"
#include "log_capture.h"
#include "playlist/http_client.h"
#include "playlist/m3u.h"
#include "playlist/xtream.h"

using velto::ChannelList;
using velto::ChannelPtr;
using velto::get_user_data;
using velto::http_body_padding;
using velto::HttpBodySink;
using velto::HttpResponse;
using velto::mask_credentials;
using velto::parse_series_info;
using velto::parse_vod_info;
using velto::parse_xtream;
using velto::read_series_info;
using velto::read_user_data;
using velto::read_vod_info;
using velto::read_xtream;
using velto::testing::CatalogueShape;
using velto::testing::Fault;
using velto::testing::LocalProvider;
using velto::testing::LogCapture;

namespace xtream_tests {

inline const QString user = QStringLiteral("user");
inline const QString secret = QStringLiteral("Xt-Secret-9");

// JSON written with single quotes, which read better in a C++ literal.
inline QByteArray js(const char* text) { return QByteArray(text).replace('\'', '"'); }

// The text form of a value of the server's lists: a text unchanged, a number in decimal.
inline QString text_of(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return v.toVariant().toString();
    return {};
}

inline QMap<QString, QString> category_map(const QByteArray& body) {
    QMap<QString, QString> map;
    for (const QJsonValue& v : QJsonDocument::fromJson(body).array()) {
        const QJsonObject o = v.toObject();
        map[text_of(o.value(QStringLiteral("category_id")))] = o.contains(QStringLiteral("category_name"))
                                                                   ? o.value(QStringLiteral("category_name")).toString()
                                                                   : QStringLiteral("Uncategorized");
    }
    return map;
}

inline Fault fault(Fault::Kind kind, int status = 0, int delay_ms = 0, qint64 bytes = 0) {
    Fault f;
    f.kind = kind;
    f.status = status;
    f.delay_ms = delay_ms;
    f.bytes = bytes;
    return f;
}

inline QStringList names(const ChannelList& list) {
    QStringList out;
    for (const auto& c : list) out << c->name();
    return out;
}

// A fresh provider per test function, with the source time-outs and the ISP redirect setting at their
// defaults. A test class derives from it beside QObject and calls set_up from init and tear_down from cleanup.
struct XtreamProviderFixture {
    std::unique_ptr<LocalProvider> provider_;
    QString server_;

    void start(const CatalogueShape& shape = {5, 6, 4, 3, 7, false}, const QString& password = secret) {
        provider_ = std::make_unique<LocalProvider>();
        provider_->set_credentials(user, password);
        provider_->generate_catalogue(shape);
        QVERIFY(provider_->start());
        server_ = provider_->server_url();
    }

    void set_up() {
        qunsetenv("VELTO_ISP_REDIRECT_DOMAIN");
        velto::set_source_timeouts({15000, 30000});
        start();
    }

    void tear_down() {
        provider_.reset();
        qunsetenv("VELTO_ISP_REDIRECT_DOMAIN");
        velto::set_source_timeouts({15000, 30000});
    }
};

}  // namespace xtream_tests
