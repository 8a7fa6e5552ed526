/*
 * Prepares the environment and data directories, then opens the maximised main window and runs the
 * event loop.
 */
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <cstdio>

#include "browser/ui.h"
#include "shell/app_config.h"

int main(int argc, char* argv[]) {
    velto::select_media_backend();

    QString error;
    if (!velto::load_app_config(QProcessEnvironment::systemEnvironment(), &error)) {
        std::fprintf(stderr, "Velto TV: %s\n", qPrintable(error));
        return 1;
    }

    QApplication app(argc, argv);

    // Looked up after app is constructed, because resource_path checks the installed directory
    // only then.
    const QString icon_path = velto::resource_path(QStringLiteral("velto-logo.ico"));
    if (QFile::exists(icon_path)) QApplication::setWindowIcon(QIcon(icon_path));

    velto::UI window;
    window.showMaximized();
    return app.exec();
}
