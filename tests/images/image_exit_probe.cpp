// Starts image downloads through the process-wide loader and ends the program while they are still running.
// Usage: velto_image_exit_probe exec|return DATA_DIR URL...
//   exec:   quits the event loop (the program's normal way out) while the downloads run;
//   return: returns from main without ever running the event loop's quit.
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>

#include "images/image_loader.h"
#include "shell/app_config.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fputs("usage: velto_image_exit_probe exec|return DATA_DIR URL...\n", stderr);
        return 2;
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("LOCALAPPDATA"), args[2]);
    QString error;
    if (!velto::load_app_config(env, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }

    QLabel label;
    label.resize(120, 180);
    velto::ImageLoader& loader = velto::ImageLoader::instance();
    for (const QString& url : args.mid(3)) {
        loader.load_image(url, &label, [](const QPixmap&) {});
        loader.get_image(url, &label);
    }

    if (args[1] == QLatin1String("exec")) {
        QTimer::singleShot(500, &app, &QCoreApplication::quit);
        return app.exec();
    }
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}
