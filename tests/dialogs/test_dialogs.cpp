/*
 * Drives the real dialogs and toasts through Qt's test framework, with synthetic mouse events and
 * offscreen or shown windows, and checks geometry, text and lifetime from outside. The account
 * dialog is read by finding labels by their text and then by position, so a test fails when a
 * caption or the row layout changes. Table-driven tests get their rows from the slot of the same
 * name ending in _data. Two tests also save screenshots and require the save to succeed.
 */
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "browser/account_dialog.h"
#include "browser/draggable_dialog.h"
#include "browser/toast.h"

using namespace velto;

namespace {

// Creates the directory first, because saving an image does not create missing folders.
QString artifact(const QString& name) {
    QDir().mkpath(QStringLiteral(VELTO_ARTIFACTS_DIR));
    return QDir(QStringLiteral(VELTO_ARTIFACTS_DIR)).filePath(name);
}

// Exact, case-sensitive match on the whole text. The first match wins, and nullptr means no such
// label.
QLabel* label_with_text(const QWidget& parent, const QString& text) {
    for (QLabel* label : parent.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// The value shown beside a row's caption: the other label on the caption's row.
QString row_value(const QWidget& dialog, const QString& caption) {
    // Geometry is relative to a label's parent, so the comparison below holds only for labels that
    // share one parent.
    const QLabel* caption_lbl = label_with_text(dialog, caption);
    // The bracketed fallbacks make a failed comparison say which half of the row was absent.
    if (!caption_lbl) return QStringLiteral("<no caption>");
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label == caption_lbl) continue;
        const QRect r = label->geometry();
        // Equal vertical centres mean the same row even when the two labels differ in height.
        if (r.center().y() == caption_lbl->geometry().center().y() && r.left() > caption_lbl->geometry().right())
            return label->text();
    }
    return QStringLiteral("<no value>");
}

// The result always holds an object: text that fails to parse gives an empty object, not an empty
// optional. Only a row that builds the optional itself can stand for "nothing loaded".
std::optional<QJsonValue> json(const char* text) {
    return QJsonValue(QJsonDocument::fromJson(QByteArray(text)).object());
}

// A plain dark window, like the main window, to carry toasts.
class Window : public QWidget {
public:
    Window() {
        setStyleSheet(QStringLiteral("background-color: #110B1C;"));
        // A QWidget subclass needs this attribute to have its style sheet background painted.
        setAttribute(Qt::WA_StyledBackground);
    }
};

}  // namespace

// Lets the type travel through a test data column and QFETCH. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::optional<QJsonValue>)

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void draggable_dialog_is_frameless() {
        DraggableDialog dlg;
        // Compares the whole flag set, so an extra window hint fails the test as well as a missing
        // one.
        QCOMPARE(dlg.windowFlags(), Qt::FramelessWindowHint | Qt::Dialog);
        QVERIFY(!dlg.is_moving());
    }

    void left_drag_moves_by_the_delta_right_press_does_not() {
        DraggableDialog dlg;
        dlg.resize(300, 200);
        dlg.move(100, 120);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Moves may be applied asynchronously by the window system, so positions are polled
        // instead of compared once.
        QTRY_COMPARE(dlg.pos(), QPoint(100, 120));
        const QPoint start = dlg.pos();

        // Right button: no drag, no movement.
        QTest::mousePress(&dlg, Qt::RightButton, {}, QPoint(50, 40));
        QVERIFY(!dlg.is_moving());
        QTest::mouseMove(&dlg, QPoint(150, 90));
        QTest::mouseRelease(&dlg, Qt::RightButton, {}, QPoint(150, 90));
        // Gives an unwanted move time to show up; comparing at once could pass too early.
        QTest::qWait(50);
        QCOMPARE(dlg.pos(), start);

        // Left button: the grabbed point follows the cursor, over several steps.
        QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(50, 40));
        QVERIFY(dlg.is_moving());
        QCOMPARE(dlg.grab_offset(), QPoint(50, 40));
        // The pointer goes to (120, 70) with the grab at (50, 40), so the dialog shifts by (70,
        // 30) to (170, 150).
        QTest::mouseMove(&dlg, QPoint(50 + 70, 40 + 30));
        QTRY_COMPARE(dlg.pos(), start + QPoint(70, 30));
        // The point (30, 45) lies (-20, 5) from the grab, so the total shift becomes (50, 35) and
        // the dialog sits at (150, 155).
        QTest::mouseMove(&dlg, QPoint(50 - 20, 40 + 5));  // dialog coordinates after the first step
        QTRY_COMPARE(dlg.pos(), start + QPoint(50, 35));
        QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(50, 40));
        QVERIFY(!dlg.is_moving());

        // After the release, moving the pointer leaves the dialog where it is.
        const QPoint dropped = dlg.pos();
        QTest::mouseMove(&dlg, QPoint(10, 10));
        QTest::qWait(50);
        QCOMPARE(dlg.pos(), dropped);
    }

    void account_dialog_drags_by_its_header() {
        AccountDialog dlg(nullptr, std::nullopt);
        dlg.move(200, 150);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTRY_COMPARE(dlg.pos(), QPoint(200, 150));
        QLabel* header = label_with_text(dlg, QStringLiteral("Account"));
        QVERIFY(header);

        // The press goes to the label, in the label's own coordinates, so the dialog has to take
        // up a drag that begins on its child.
        const QPoint grab = header->rect().center();
        QTest::mousePress(header, Qt::LeftButton, {}, grab);
        QVERIFY(dlg.is_moving());
        QTest::mouseMove(header, grab + QPoint(-60, 45));
        QTRY_COMPARE(dlg.pos(), QPoint(140, 195));
        QTest::mouseRelease(header, Qt::LeftButton, {}, grab);
        QVERIFY(!dlg.is_moving());
    }

    void account_dialog_values_data() {
        QTest::addColumn<std::optional<QJsonValue>>("account");
        QTest::addColumn<QString>("value");
        QTest::newRow("before any load") << std::optional<QJsonValue>() << "N/A";
        QTest::newRow("after an authentication error") << json(R"({"error":"AUTH_FAILED"})") << "N/A";
        // Here exp_date is the string "null", not a JSON null.
        QTest::newRow("exp_date null") << json(R"({"user_info":{"exp_date":"null","status":"Active"}})") << "Unlimited";
        QTest::newRow("exp_date not a number") << json(R"({"user_info":{"exp_date":"later"}})") << "N/A";
        // Noon local time keeps the date away from midnight, so a modest time zone offset cannot
        // turn it into the neighbouring day.
        const qint64 secs = QDateTime(QDate(2031, 7, 4), QTime(12, 0)).toSecsSinceEpoch();
        QTest::newRow("dated") << std::optional<QJsonValue>(
                                      QJsonObject{{"user_info", QJsonObject{{"exp_date", QString::number(secs)}}}})
                               << "2031-07-04";
    }

    void account_dialog_values() {
        QFETCH(std::optional<QJsonValue>, account);
        QFETCH(QString, value);

        QWidget main_window;
        main_window.resize(900, 700);
        AccountDialog dlg(&main_window, account);
        QCOMPARE(dlg.parentWidget(), &main_window);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Account"));
        QVERIFY(dlg.isModal());
        // The dialog must be shown before row_value runs, since the label positions it compares
        // come from the layout.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.width(), 550);
        // Equal minimum and maximum widths prove the width is fixed, not merely 550 at first.
        QCOMPARE(dlg.minimumWidth(), 550);
        QCOMPARE(dlg.maximumWidth(), 550);
        QCOMPARE(row_value(dlg, QStringLiteral("Playlist Expiry Date")), value);
    }

    void account_dialog_close_accepts_and_looks_right() {
        QWidget main_window;
        main_window.resize(900, 700);
        AccountDialog dlg(&main_window, json(R"({"user_info":{"exp_date":"null","status":"Active"}})"));
        QPushButton* close = dlg.close_button();
        QVERIFY(close);
        QCOMPARE(close->text(), QStringLiteral("CLOSE"));
        QCOMPARE(close->size(), QSize(100, 35));

        bool saved = false;
        // Must be queued before exec(), which blocks: the zero timer fires inside the dialog's own
        // event loop, takes the picture and clicks the button that ends that loop.
        QTimer::singleShot(0, &dlg, [&] {
            (void)QTest::qWaitForWindowExposed(&dlg);
            saved = dlg.grab().save(artifact(QStringLiteral("account_dialog.png")));
            QTest::mouseClick(close, Qt::LeftButton);
        });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(saved);
        QVERIFY(!dlg.isVisible());
    }

    void toast_placement_data() {
        QTest::addColumn<int>("extra_width");  // window width minus toast width
        QTest::newRow("even room") << 600;
        QTest::newRow("odd room rounds down") << 7;
        QTest::newRow("exact fit") << 0;
        QTest::newRow("window narrower, odd") << -3;
    }

    void toast_placement() {
        QFETCH(int, extra_width);
        const QString message = QStringLiteral("Reloading playlist...");

        Window probe_window;
        probe_window.resize(800, 600);
        // The toast's size depends on the font, so it is measured first and the window widths are
        // derived from it.
        const QSize toast_size = show_toast(&probe_window, message)->size();
        QVERIFY(toast_size.width() > 40 && toast_size.height() > 20);  // sized to its padded text

        Window window;
        window.resize(toast_size.width() + extra_width, 500);
        QLabel* toast = show_toast(&window, message);
        QCOMPARE(toast->parentWidget(), &window);
        QCOMPARE(toast->text(), message);
        QCOMPARE(toast->alignment(), Qt::AlignCenter);
        QCOMPARE(toast->size(), toast_size);
        const int room = window.width() - toast->width();
        // C++ division truncates toward zero, so negative room needs the extra step: -3 gives (-3
        // - 1) / 2 = -2, where -3 / 2 would give -1. Room of 7 gives 3.
        const int expected_left = room >= 0 ? room / 2 : (room - 1) / 2;  // floored halving
        QCOMPARE(toast->x(), expected_left);
        QCOMPARE(toast->y(), 500 - toast->height() - 100);
    }

    void toasts_stack_live_their_own_time_and_stay_put() {
        Window window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // QPointer turns null when its label is deleted, which is how the test sees a toast
        // expire.
        QPointer<QLabel> short_lived =
            show_toast(&window, QStringLiteral("Still loading episodes, please wait..."), 300);
        QPointer<QLabel> long_lived =
            show_toast(&window, QStringLiteral("Still loading episodes, please wait..."), 60000);
        QPointer<QLabel> default_lived = show_toast(&window, QStringLiteral("Reloading playlist..."));
        QVERIFY(short_lived && long_lived && default_lived);
        QVERIFY(long_lived->isVisible());
        // Equal texts give equal rectangles: a later toast lies over the earlier one and does not
        // push it aside.
        QCOMPARE(short_lived->geometry(), long_lived->geometry());
        // The texts differ in width, so only the bottom edge and the horizontal centre can be
        // compared.
        QCOMPARE(default_lived->geometry().bottom(), long_lived->geometry().bottom());
        QCOMPARE(default_lived->geometry().center().x(), long_lived->geometry().center().x());
        QVERIFY(window.grab().save(artifact(QStringLiteral("toast.png"))));

        const QRect placed = long_lived->geometry();
        window.resize(1200, 800);
        QTRY_COMPARE(window.size(), QSize(1200, 800));
        // A toast is placed once, when it is made; resizing the window does not re-centre it.
        QCOMPARE(long_lived->geometry(), placed);

        // The limits are generous upper bounds for slow machines. Even both in full, 25 seconds,
        // stay below the 60 second toast, so it must still be alive after each wait.
        QTRY_VERIFY_WITH_TIMEOUT(short_lived.isNull(), 10000);
        QVERIFY(long_lived);
        QTRY_VERIFY_WITH_TIMEOUT(default_lived.isNull(), 15000);
        QVERIFY(long_lived);
    }

    void toast_goes_with_its_window() {
        QPointer<QLabel> toast;
        {
            Window window;
            toast = show_toast(&window, QStringLiteral("bye"), 200);
        }
        // Leaving the block destroys the window, and the toast, as its child, goes with it well
        // before its 200 ms are up.
        QVERIFY(toast.isNull());
        QTest::qWait(400);  // the timer belonged to the toast: nothing fires into a dead label
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
