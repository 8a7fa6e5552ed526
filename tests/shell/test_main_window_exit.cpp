// The program's event loop ends with 0 when its main window is closed.
#include <QApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "browser/ui.h"
#include "shell/app_config.h"

// Builds the real main window, closes it from a timer and takes the return value of
// QApplication::exec() as the result. The configuration is loaded against a temporary HOME in
// initTestCase, before the window is constructed.
class TestMainWindowExit : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home;

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("LOCALAPPDATA"));
        QString error;
        QVERIFY2(velto::load_app_config(env, &error), qPrintable(error));
    }

    void closing_the_main_window_ends_the_loop_with_zero() {
        velto::UI window;
        window.showMaximized();
        bool shown = false;
        // Visibility is read before close(), since a closed window reports itself hidden.
        QTimer::singleShot(1000, &window, [&] {
            shown = window.isVisible();
            window.close();
        });
        QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(3); });  // a loop that never ends fails
        const int code = QApplication::exec();
        QVERIFY(shown);
        QCOMPARE(code, 0);
    }
};

int main(int argc, char* argv[]) {
    // Runs before QApplication so the back end choice is in the environment before Qt Multimedia
    // can look for it.
    velto::select_media_backend();
    QApplication app(argc, argv);
    TestMainWindowExit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window_exit.moc"
