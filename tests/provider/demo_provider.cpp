// Serves a pleasant generated catalogue on 127.0.0.1 for trying the program by hand, or, with sizes given,
// a plain generated catalogue of that size for benchmarking the loader from a separate process.
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>

#include "local_provider.h"

// Turns command line options into a configured LocalProvider, then keeps it serving until a
// termination signal ends the event loop. Options are checked first, then rate, credentials and
// catalogue shape are handed over before the provider starts listening. Steps that need the
// finished server address, such as building answers ahead, writing the playlist and printing the
// sign-in details, come after the start. Bad port or rate values exit with 2, while a failure to
// listen or to write the playlist exits with 1.
int main(int argc, char* argv[]) {
    // Pictures with titles need a GUI application, but the demo provider shows no window.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen inside this constructor, so QT_QPA_PLATFORM must be set before
    // it. A value already in the environment wins over "offscreen".
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("velto-demo-provider"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local Xtream Codes provider with a demo catalogue."));
    parser.addHelpOption();
    const QCommandLineOption port_option(QStringLiteral("port"),
                                         QStringLiteral("Port to listen on (default: a free one)."),
                                         QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption user_option(QStringLiteral("user"), QStringLiteral("User name (default: demo)."),
                                         QStringLiteral("U"), QStringLiteral("demo"));
    const QCommandLineOption password_option(QStringLiteral("password"), QStringLiteral("Password (default: demo)."),
                                             QStringLiteral("P"), QStringLiteral("demo"));
    // The three size options have no default text, so one that is left out reads as an empty
    // string, which toInt() turns into 0.
    const QCommandLineOption live_option(QStringLiteral("live"), QStringLiteral("Live channels (benchmark catalogue)."),
                                         QStringLiteral("N"));
    const QCommandLineOption movies_option(QStringLiteral("movies"), QStringLiteral("Movies (benchmark catalogue)."),
                                           QStringLiteral("N"));
    const QCommandLineOption series_option(QStringLiteral("series"), QStringLiteral("Series (benchmark catalogue)."),
                                           QStringLiteral("N"));
    const QCommandLineOption rate_option(
        QStringLiteral("rate"),
        QStringLiteral("Send at most this many bytes per second on each connection (default: no cap)."),
        QStringLiteral("BYTES_PER_SECOND"), QStringLiteral("0"));
    const QCommandLineOption playlist_option(
        QStringLiteral("playlist"), QStringLiteral("Also write the catalogue's M3U playlist (get.php) to FILE."),
        QStringLiteral("FILE"));
    parser.addOptions({port_option, user_option, password_option, live_option, movies_option, series_option,
                       rate_option, playlist_option});
    // Handles --help and unknown options by ending the process itself, so the code below sees only
    // options that were registered above.
    parser.process(app);

    bool port_ok = false;
    const uint port = parser.value(port_option).toUInt(&port_ok);
    // The upper bound protects the cast to quint16 at start(): 70000 would otherwise wrap to port
    // 4464. Zero passes and asks for a free port.
    if (!port_ok || port > 65535) {
        std::fprintf(stderr, "velto-demo-provider: invalid port \"%s\"\n", qPrintable(parser.value(port_option)));
        return 2;
    }

    bool rate_ok = false;
    const qint64 rate = parser.value(rate_option).toLongLong(&rate_ok);
    if (!rate_ok || rate < 0) {
        std::fprintf(stderr, "velto-demo-provider: invalid rate \"%s\"\n", qPrintable(parser.value(rate_option)));
        return 2;
    }

    velto::testing::LocalProvider provider;
    provider.set_rate(rate);
    provider.set_credentials(parser.value(user_option), parser.value(password_option));
    velto::testing::CatalogueShape shape;
    // One size option is enough to switch to the benchmark catalogue, and the others then count as
    // zero: "--movies 5000" alone gives 5000 movies, no live channels and no series, with 40
    // categories per section.
    const bool sized = parser.isSet(live_option) || parser.isSet(movies_option) || parser.isSet(series_option);
    if (sized) {
        shape.live = parser.value(live_option).toInt();
        shape.movies = parser.value(movies_option).toInt();
        shape.series = parser.value(series_option).toInt();
        shape.categories_per_section = 40;
    } else {
        shape.live = 48;
        shape.movies = 240;
        shape.series = 60;
        shape.categories_per_section = 8;
        shape.demo = true;
    }
    provider.generate_catalogue(shape);
    if (!provider.start(static_cast<quint16>(port))) {
        std::fprintf(stderr, "velto-demo-provider: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }

    // This has to follow start(), because the answers contain the server address and a free port
    // is known only then.
    if (sized) {
        // Build the answers now, so the first timed load does not pay for it.
        for (const char* action : {"get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
                                   "get_series_categories", "get_series"}) {
            (void)provider.action_body(QLatin1String(action));
        }
        (void)provider.m3u_body();
    }
    if (parser.isSet(playlist_option)) {
        QFile file(parser.value(playlist_option));
        // QFile buffers writes, so flush() is part of the check: a full disk may show up only
        // there. An existing file is replaced.
        if (!file.open(QIODevice::WriteOnly) || file.write(provider.m3u_body()) < 0 || !file.flush()) {
            std::fprintf(stderr, "velto-demo-provider: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    std::printf(
        "Velto TV demo provider is running. Sign in with:\n"
        "  Server:    %s\n"
        "  User name: %s\n"
        "  Password:  %s\n"
        "or with the M3U playlist:\n"
        "  %s\n",
        qPrintable(provider.server_url()), qPrintable(provider.username()), qPrintable(provider.password()),
        qPrintable(provider.m3u_url()));
    // Output to a pipe is fully buffered and exec() below blocks, so without this flush a parent
    // process waiting for the address would not see it.
    std::fflush(stdout);

    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    // The provider is a local declared after app, so it outlives the event loop and is destroyed
    // before the application object.
    return QGuiApplication::exec();
}
