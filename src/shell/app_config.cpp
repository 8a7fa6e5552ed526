/*
 * Works out the per-user paths, creates their directories and keeps the result in one static
 * AppPaths, which the three path accessors return by reference. Those strings stay empty until
 * load_app_config succeeds. The media back end choice and the resource lookup don't touch that
 * state.
 */
#include "shell/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velto {

namespace {

AppPaths& current_paths() {
    static AppPaths paths;
    return paths;
}

bool make_directory(const QString& path, QString* error) {
    // A link to a directory passes as a directory, since isDir follows links; anything else of
    // that name stops here with its own message.
    const QFileInfo info(path);
    if (info.isDir()) return true;
    if (info.exists()) {
        *error = QStringLiteral("cannot create the data directory \"%1\": a file of that name is in the way")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("cannot create the data directory \"%1\" (check its permissions)")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

}  // namespace

AppPaths compute_app_paths(const QProcessEnvironment& env) {
    // An empty LOCALAPPDATA counts as unset. With "C:/L" the cache becomes "C:/L/Velto
    // TV/cache_images".
    const QString base = !env.value(QStringLiteral("LOCALAPPDATA")).isEmpty()
                             ? env.value(QStringLiteral("LOCALAPPDATA"))
                             : QDir::homePath();
    AppPaths paths;
    paths.app_data_dir = QDir(base).filePath(QStringLiteral("Velto TV"));
    paths.cache_dir = QDir(paths.app_data_dir).filePath(QStringLiteral("cache_images"));
    paths.resume_file = QDir(paths.app_data_dir).filePath(QStringLiteral("resume_positions.json"));
    return paths;
}

bool load_app_config(const QProcessEnvironment& env, QString* error) {
    AppPaths paths = compute_app_paths(env);
    QString message;
    // The first failure short-circuits, so message describes just that directory.
    if (!make_directory(paths.app_data_dir, &message) || !make_directory(paths.cache_dir, &message)) {
        if (error) *error = message;
        return false;
    }
    // Published only once both directories exist, so a failed call leaves the earlier paths in
    // place.
    current_paths() = std::move(paths);
    return true;
}

const QString& APP_DATA_DIR() { return current_paths().app_data_dir; }
const QString& CACHE_DIR() { return current_paths().cache_dir; }
const QString& RESUME_FILE() { return current_paths().resume_file; }

void select_media_backend() {
    // The GStreamer back end cannot even open the containers providers serve; FFmpeg can.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QString resource_path(const QString& relative_path) {
    // applicationDirPath needs the application object, so before it exists the lookup falls
    // through to the working directory.
    if (QCoreApplication::instance()) {
        const QDir share(QCoreApplication::applicationDirPath() + QStringLiteral("/../") +
                         QStringLiteral(VELTO_SHARE_SUBDIR));
        if (share.exists()) return share.absoluteFilePath(relative_path);
    }
    return QDir(QDir::currentPath()).absoluteFilePath(relative_path);
}

}  // namespace velto
