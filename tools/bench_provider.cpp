// Serves a generated catalogue of a chosen size on 127.0.0.1 until stopped, for `velto-catalogue load --bench`.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>

#include "local_provider.h"

int main(int argc, char* argv[]) {
    // The provider draws its pictures with Qt Gui; no window is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local Xtream provider with a generated catalogue of a chosen size."));
    parser.addHelpOption();
    const QCommandLineOption live(QStringLiteral("live"), QStringLiteral("Live channels."), QStringLiteral("N"),
                                  QStringLiteral("20000"));
    const QCommandLineOption movies(QStringLiteral("movies"), QStringLiteral("Movies."), QStringLiteral("N"),
                                    QStringLiteral("100000"));
    const QCommandLineOption series(QStringLiteral("series"), QStringLiteral("Series."), QStringLiteral("N"),
                                    QStringLiteral("30000"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default: a free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name."), QStringLiteral("U"),
                                  QStringLiteral("bench"));
    parser.addOptions({live, movies, series, port, user});
    parser.process(app);

    velto::testing::LocalProvider provider;
    // The password comes from the environment like the catalogue tool's, never from the command line.
    provider.set_credentials(parser.value(user), qEnvironmentVariable("VELTO_PASSWORD", QStringLiteral("bench")));
    velto::testing::CatalogueShape shape;
    shape.live = parser.value(live).toInt();
    shape.movies = parser.value(movies).toInt();
    shape.series = parser.value(series).toInt();
    shape.categories_per_section = 40;
    provider.generate_catalogue(shape);
    if (!provider.start(static_cast<quint16>(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "velto-bench-provider: cannot listen\n");
        return 1;
    }
    // Build the answers now, so the first timed load does not pay for it.
    for (const char* action : {"get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
                               "get_series_categories", "get_series"}) {
        (void)provider.action_body(QLatin1String(action));
    }
    std::printf("%s\n", qPrintable(provider.server_url()));
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return QGuiApplication::exec();
}
