#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace velto {

struct AppPaths {
    QString app_data_dir;
    QString cache_dir;
    QString resume_file;
};

// Where the per-user data lives: LOCALAPPDATA when set, else the home directory, joined with "Velto TV".
[[nodiscard]] AppPaths compute_app_paths(const QProcessEnvironment& env);

// Computes the paths, creates both directories and makes them the process-wide ones.
// On failure returns false and puts a message naming the offending path into *error.
bool load_app_config(const QProcessEnvironment& env, QString* error);

// The process-wide paths; valid after load_app_config succeeded.
[[nodiscard]] const QString& APP_DATA_DIR();
[[nodiscard]] const QString& CACHE_DIR();
[[nodiscard]] const QString& RESUME_FILE();

// Chooses Qt Multimedia's FFmpeg back end unless the user set QT_MEDIA_BACKEND; must run before the
// application object exists.
void select_media_backend();

// The installed share directory of the program when it runs installed, else the current working
// directory; looked up afresh at every call. Does not test whether the file exists.
[[nodiscard]] QString resource_path(const QString& relative_path);

}  // namespace velto
