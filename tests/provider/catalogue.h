#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

#include "local_provider.h"

namespace velto::testing::detail {

inline constexpr qint64 kMovieIdBase = 1000000;

// A generated catalogue, its bodies serialised once.
struct GeneratedCatalogue {
    CatalogueShape shape;
    QString server;
    QHash<QString, QByteArray> bodies;     // action -> JSON body
    QHash<QString, QString> image_titles;  // "kind/id" -> title drawn on the picture (demo mode)
};

[[nodiscard]] std::shared_ptr<const GeneratedCatalogue> build_catalogue(const CatalogueShape& shape,
                                                                        const QString& server);
// Answers for the detail calls; an unknown id gets the empty answer real servers give.
[[nodiscard]] QByteArray series_info_body(const GeneratedCatalogue& catalogue, const QString& series_id);
[[nodiscard]] QByteArray vod_info_body(const GeneratedCatalogue& catalogue, const QString& vod_id);

// An extended ("m3u_plus") playlist of the catalogue's live channels, movies and series episodes, with
// stream addresses for `user` and `pass`, as Xtream panels hand it out.
[[nodiscard]] QByteArray m3u_plus_body(const CatalogueShape& shape, const QString& server, const QString& user,
                                       const QString& pass);

// A small picture of `kind` ("live", "movie", "series", "episode", anything else) encoded by extension.
[[nodiscard]] QByteArray render_image(const QString& kind, const QString& name, const QString& extension,
                                      const QString& title);

}  // namespace velto::testing::detail
