// Start-up of the real program: data directories, failures before any window, resource lookup, a
// screenshot of the first window.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/app_config.h"

#ifndef VELTO_TV_BINARY
#error "VELTO_TV_BINARY must name the built program"
#endif

namespace {

// Shared limit for the cache directory to appear, for a first window and for a failing start to
// end by itself.
constexpr int kStartTimeoutMs = 30000;

// An environment of its own for the program: private HOME and settings, no LOCALAPPDATA.
QProcessEnvironment program_environment(const QString& home) {
    // Starting from the test's own environment keeps DISPLAY, PATH and the session variables.
    // LOCALAPPDATA has to go because it takes precedence over HOME; a test that wants it inserts
    // it afterwards.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.remove(QStringLiteral("LOCALAPPDATA"));
    return env;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike. The
// callers compare with non-empty contents, which makes a deleted file fail the check.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent directories first, so "home/Velto TV/cache_images" as a path also makes
// "home/Velto TV". The result of mkpath is not looked at because the open fails when the directory
// is absent. The bytes are flushed when `file` is destroyed on return.
bool write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Stops a program that is still running at the end of a check.
struct ProcessGuard {
    // Held by reference, so the guard must be declared after its QProcess: locals are destroyed in
    // reverse order and the process object has to outlive the guard. A destructor is needed
    // because a failed QVERIFY or QCOMPARE returns from the test function at once.
    QProcess& process;
    ~ProcessGuard() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

// Blocks until the tool ends. True means a normal exit with code 0; a tool that cannot be started
// or overruns the limit gives false and leaves `out` untouched. A tool that ends in time with an
// error code still fills `out`.
bool run_tool(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(15000)) {
        tool.kill();
        // Waits for the killed tool to be reaped before its QProcess is destroyed.
        tool.waitForFinished();
        return false;
    }
    if (out) *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Ids of the visible X windows of a process, once it shows at least one (empty after the time-out).
QList<QByteArray> wait_for_windows(const QProcess& program) {
    const QString pid = QString::number(program.processId());
    QByteArray ids;
    QElapsedTimer clock;
    clock.start();
    // Checking the state ends the wait early when the program dies, instead of using up the whole
    // time-out.
    while (clock.elapsed() < kStartTimeoutMs && program.state() == QProcess::Running) {
        // A failed search or blank output counts as "not yet". Trimming before the split keeps the
        // final newline from adding an empty id: "12\n34\n" gives two ids, not three.
        if (run_tool(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid}, &ids) &&
            !ids.trimmed().isEmpty())
            return ids.trimmed().split('\n');
        // qWait runs the event loop, which QProcess needs to notice that the program has ended; a
        // plain sleep would leave program.state() at Running.
        QTest::qWait(200);
    }
    return {};
}

}  // namespace

// Most slots start the built binary as a child process with an environment from
// program_environment and judge it from outside: by the files it makes, its error output, or its X
// windows. The media back end and resource path slots call the velto functions inside the test
// process instead, so they change its environment or working directory and put them back for the
// slots that follow.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // The two flags tell apart three states of LOCALAPPDATA: unset, set but empty, and set to a
    // path. The first two must lead to the same directory under HOME.
    void data_directories_data() {
        QTest::addColumn<bool>("use_localappdata");
        QTest::addColumn<bool>("empty_localappdata");
        QTest::newRow("home") << false << false;
        QTest::newRow("empty LOCALAPPDATA means home") << false << true;
        QTest::newRow("LOCALAPPDATA") << true << false;
    }
    void data_directories() {
        QFETCH(bool, use_localappdata);
        QFETCH(bool, empty_localappdata);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString home = root.filePath(QStringLiteral("home"));
        // Two missing levels, one with a space in its name, so the program has to create the
        // parents as well as its own directory.
        const QString local = root.filePath(QStringLiteral("local/app data"));  // does not exist yet
        QVERIFY(QDir().mkpath(home));
        QProcessEnvironment env = program_environment(home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (use_localappdata) env.insert(QStringLiteral("LOCALAPPDATA"), local);
        // Inserting an empty string leaves the variable present with no value, which is a
        // different case from the removal in program_environment.
        if (empty_localappdata) env.insert(QStringLiteral("LOCALAPPDATA"), QString());

        const QString base = use_localappdata ? local : home;
        const QString data_dir = base + QStringLiteral("/Velto TV");
        QProcess program;
        ProcessGuard guard{program};
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root.path());
        program.start(QStringLiteral(VELTO_TV_BINARY), {});
        QVERIFY(program.waitForStarted());
        // cache_images lies inside the data directory, so its appearance shows that both exist.
        // The polling macro also runs the event loop, which keeps the process state used in the
        // next check current.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(data_dir + QStringLiteral("/cache_images")).isDir(), kStartTimeoutMs);
        QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
        // The resume file is only a path at start-up; nothing else lands in the data directory.
        QCOMPARE(QDir(data_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("cache_images")});
        // With LOCALAPPDATA set, nothing may be created under HOME as a second copy.
        if (use_localappdata) QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Velto TV")));
    }

    // Fills the data directory before the first start, then checks contents and time stamp once a
    // window is up, so that start-up is seen to accept existing directories without clearing or
    // rewriting them.
    void existing_contents_are_left_alone() {
        QTemporaryDir home;
        const QString data_dir = home.filePath(QStringLiteral("Velto TV"));
        const QByteArray resume = "{\"movie|x\": 123456}";
        const QByteArray picture = "not really a png, but the program must not care";
        QVERIFY(write_file(data_dir + QStringLiteral("/resume_positions.json"), resume));
        QVERIFY(write_file(data_dir + QStringLiteral("/cache_images/http___a_png.png"), picture));
        QVERIFY(write_file(data_dir + QStringLiteral("/notes.txt"), "mine"));
        // The time stamp catches a rewrite with identical bytes, which comparing the contents
        // would miss.
        const QDateTime stamp = QFileInfo(data_dir + QStringLiteral("/resume_positions.json")).lastModified();

        if (qEnvironmentVariableIsEmpty("DISPLAY")) QFAIL("needs the X display of scripts/headless-session.sh");
        QProcessEnvironment env = program_environment(home.path());
        // xdotool finds X windows, so the offscreen platform used for the directory checks would
        // show nothing here.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        ProcessGuard guard{program};
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(VELTO_TV_BINARY), {});
        QVERIFY(program.waitForStarted());
        // A window shows only after the directories were dealt with.
        QVERIFY2(!wait_for_windows(program).isEmpty(), program.readAllStandardError().constData());
        QCOMPARE(read_all(data_dir + QStringLiteral("/resume_positions.json")), resume);
        QCOMPARE(read_all(data_dir + QStringLiteral("/cache_images/http___a_png.png")), picture);
        QCOMPARE(read_all(data_dir + QStringLiteral("/notes.txt")), QByteArray("mine"));
        QCOMPARE(QFileInfo(data_dir + QStringLiteral("/resume_positions.json")).lastModified(), stamp);
    }

    // Each row puts a regular file where a directory is needed and gives the path that the error
    // must mention. The blocked path and the named one can differ: in the last row the file is
    // "blocked", while the message must name the full target "blocked/deeper/data/Velto TV".
    void directory_that_cannot_be_made_data() {
        QTest::addColumn<QString>("blocker");       // a regular file made at this relative path
        QTest::addColumn<QString>("localappdata");  // relative; empty: the data directory goes under HOME
        QTest::addColumn<QString>("named");         // the path the message must name, relative
        QTest::newRow("file instead of the data directory") << "home/Velto TV"
                                                            << ""
                                                            << "home/Velto TV";
        // write_file creates "home/Velto TV" on the way to the blocker, so the data directory
        // itself is fine and the failure comes from the cache directory below it.
        QTest::newRow("file instead of the cache directory") << "home/Velto TV/cache_images"
                                                             << ""
                                                             << "home/Velto TV/cache_images";
        QTest::newRow("LOCALAPPDATA is a file") << "local"
                                                << "local"
                                                << "local/Velto TV";
        QTest::newRow("a parent of LOCALAPPDATA is a file") << "blocked"
                                                            << "blocked/deeper/data"
                                                            << "blocked/deeper/data/Velto TV";
    }
    // Runs the program to its end and expects an orderly refusal: a normal exit, a non-zero code,
    // the blocked path on standard error and the blocking file unchanged.
    void directory_that_cannot_be_made() {
        QFETCH(QString, blocker);
        QFETCH(QString, localappdata);
        QFETCH(QString, named);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("home")));
        QVERIFY(write_file(root.filePath(blocker), "in the way"));
        QProcessEnvironment env = program_environment(root.filePath(QStringLiteral("home")));
        if (!localappdata.isEmpty()) env.insert(QStringLiteral("LOCALAPPDATA"), root.filePath(localappdata));
        // A platform that does not exist: had the program created its application object (the step that
        // precedes any window), Qt would abort with a platform error instead of the program's own message.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("velto-no-such-platform"));

        QProcess program;
        ProcessGuard guard{program};
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELTO_TV_BINARY), {});
        // The program has to end by itself; one that carried on without its directory would run
        // into the time-out here.
        QVERIFY(program.waitForFinished(kStartTimeoutMs));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // Checked apart from the exit code because an abort is reported as a crash, and a crash
        // must not pass for a handled error.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() != 0, qPrintable(err));
        QVERIFY2(err.contains(QDir::toNativeSeparators(root.filePath(named))), qPrintable(err));
        // Qt's own message about an unknown platform contains these words, so their absence shows
        // that the program stopped before creating its application object.
        QVERIFY2(!err.contains(QLatin1String("platform plugin")), qPrintable(err));
        // The obstacle must survive: deleting or replacing the user's file to make room for the
        // directory would be data loss.
        QCOMPARE(read_all(root.filePath(blocker)), QByteArray("in the way"));
    }

    // Walks through three states of the variable: unset becomes "ffmpeg", another value is kept,
    // and an empty value is kept.
    void media_backend_selection() {
        const QByteArray saved = qgetenv("QT_MEDIA_BACKEND");
        // Stored separately because qgetenv returns an empty array both for an unset variable and
        // for an empty one, and the two must be restored differently.
        const bool was_set = qEnvironmentVariableIsSet("QT_MEDIA_BACKEND");
        qunsetenv("QT_MEDIA_BACKEND");
        velto::select_media_backend();
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
        velto::select_media_backend();
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
        qputenv("QT_MEDIA_BACKEND", "");  // set but empty is the user's choice too
        velto::select_media_backend();
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray());
        if (was_set)
            qputenv("QT_MEDIA_BACKEND", saved);
        else
            qunsetenv("QT_MEDIA_BACKEND");
    }

    // Asks for the same name from two different directories, so an answer remembered from the
    // first call would show up in the second. Neither directory holds the file, so the returned
    // path does not depend on the file being there.
    void resource_path_follows_the_working_directory() {
        const QString saved = QDir::currentPath();
        QTemporaryDir a, b;
        QVERIFY(QDir::setCurrent(a.path()));
        const QString first = velto::resource_path(QStringLiteral("velto-logo.png"));
        QVERIFY(QDir::setCurrent(b.path()));
        const QString second = velto::resource_path(QStringLiteral("velto-logo.png"));
        // The working directory belongs to the whole process, so it is restored before the results
        // are compared; a mismatch then does not leave later slots in a temporary directory.
        QVERIFY(QDir::setCurrent(saved));
        QCOMPARE(first, QDir(a.path()).absoluteFilePath(QStringLiteral("velto-logo.png")));
        QCOMPARE(second, QDir(b.path()).absoluteFilePath(QStringLiteral("velto-logo.png")));
        QVERIFY(QFileInfo(second).isAbsolute());
    }

    void resource_path_prefers_the_installed_share_directory() {
        // The program's installed layout: <prefix>/bin/<program> and <prefix>/share/velto-tv/.
        const QString share = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velto-tv");
        // Must hold before going on, because the directory is deleted recursively further down and
        // an existing one would be lost with its contents.
        QVERIFY2(!QFileInfo::exists(share), "the build tree must not hold an installed share directory");
        QVERIFY(QDir().mkpath(share));
        // The share directory is still empty at this point, so the existence of the directory
        // alone decides the answer, not that of the icon.
        const QString inside = velto::resource_path(QStringLiteral("velto-logo.ico"));
        QDir(share).removeRecursively();
        // rmdir removes "share" only when it is empty, so anything else kept there stays.
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).rmdir(QStringLiteral("share"));
        const QString after = velto::resource_path(QStringLiteral("velto-logo.ico"));
        // cleanPath resolves the ".." on both sides, so the comparison is about the location and
        // not the spelling. Both lookups were made before this line, so the directories are gone
        // even if it fails.
        QCOMPARE(QDir::cleanPath(inside), QDir::cleanPath(share + QStringLiteral("/velto-logo.ico")));
        QCOMPARE(after, QDir::current().absoluteFilePath(QStringLiteral("velto-logo.ico")));
    }

    void screenshot_of_the_first_window() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QFAIL("needs the X display of scripts/headless-session.sh");
        QTemporaryDir home;
        QProcessEnvironment env = program_environment(home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        ProcessGuard guard{program};
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QStringLiteral(VELTO_SOURCE_DIR "/resources"));  // so the logo is found
        program.start(QStringLiteral(VELTO_TV_BINARY), {});
        QVERIFY(program.waitForStarted());

        const QList<QByteArray> ids = wait_for_windows(program);
        QVERIFY2(!ids.isEmpty(), program.readAllStandardError().constData());
        // The largest visible window is the main window (overlays are small tool windows).
        QString main_window;
        // Starts below zero so that a window whose size could not be parsed, with area 0, can
        // still be chosen and main_window is not left empty.
        qint64 best_area = -1;
        for (const QByteArray& id : ids) {
            QByteArray geometry;
            // A window may vanish between the search and this query; it is skipped rather than
            // failing the test.
            if (!run_tool(QStringLiteral("xdotool"),
                          {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(id)},
                          &geometry))
                continue;
            qint64 w = 0, h = 0;
            // The output has one NAME=value pair per line: for "WIDTH=1280" the six characters of
            // the name and the equals sign are cut and 1280 is left.
            for (const QByteArray& line : geometry.split('\n')) {
                if (line.startsWith("WIDTH=")) w = line.mid(6).toLongLong();
                if (line.startsWith("HEIGHT=")) h = line.mid(7).toLongLong();
            }
            // A window of 1280 x 720 has area 921600 and beats an overlay of 300 x 50 with 15000.
            // With equal areas the first one found stays.
            if (w * h > best_area) {
                best_area = w * h;
                main_window = QString::fromLatin1(id.trimmed());
            }
        }
        QVERIFY(!main_window.isEmpty());
        QTest::qWait(1500);  // let the first paint finish

        const QString shot = QStringLiteral(VELTO_ARTIFACTS_DIR "/startup_window.png");
        // Removes the picture of an earlier run, so that a stale file cannot stand in for a
        // screenshot that was not taken.
        QFile::remove(shot);
        QVERIFY(run_tool(QStringLiteral("import"), {QStringLiteral("-window"), main_window, shot}));
        const QImage image(shot);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 640 && image.height() >= 400);
        // A painted window, not an empty one: many distinct colours.
        QSet<QRgb> colours;
        // Looking at every seventh pixel both ways is enough to count colours: the smallest
        // accepted picture, 640 x 400, still gives 92 x 58 = 5336 samples.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    }
};

// A QCoreApplication is enough since the windows belong to the child process, but there must be
// one: applicationDirPath needs an application object.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
