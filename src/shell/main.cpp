#include "browser/ui.h"
#include "shell/app_config.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The GStreamer back end cannot even open the containers providers serve; FFmpeg can.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");

    QString error;
    if (!velto::load_app_config(QProcessEnvironment::systemEnvironment(), &error)) {
        std::fprintf(stderr, "Velto TV: %s\n", qPrintable(error));
        return 1;
    }

    QApplication app(argc, argv);

    const QString icon_path = velto::resource_path(QStringLiteral("velto-logo.ico"));
    if (QFile::exists(icon_path)) QApplication::setWindowIcon(QIcon(icon_path));

    velto::UI window;
    window.showMaximized();
    return app.exec();
}
