#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "browser/credential_store.h"
#include "browser/ui.h"
#include "local_provider.h"
#include "log_capture.h"
#include "shell/app_config.h"
#include "shell/log.h"

namespace velto::testing {

// Closes every modal window that comes up (message boxes, dialogs) and records what it showed.
// Modal boxes run their own event loop, so they are handled from a timer inside it.
class ModalCatcher : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QString class_name;
    };
    // `handler` may inspect or drive the modal window before it is closed; it returns whether to close it.
    using Handler = std::function<bool(QWidget*)>;

    explicit ModalCatcher(Handler handler = {}) : handler_(std::move(handler)) {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &ModalCatcher::poll);
        timer_.start();
    }

    QList<Seen> seen;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == busy_) return;
        if (modal == handled_) {
            // The handler left it open and nothing closed it since: close it, so a failing test ends.
            if (handled_clock_.elapsed() > 15000) force_close(modal);
            return;
        }
        busy_ = modal;
        Seen s{modal->windowTitle(), QString(), QString::fromLatin1(modal->metaObject()->className())};
        if (auto* box = qobject_cast<QMessageBox*>(modal)) s.text = box->text();
        seen.append(s);
        QPointer<QWidget> guard(modal);
        const bool close = handler_ ? handler_(modal) : true;
        if (guard && close && guard == QApplication::activeModalWidget()) force_close(guard);
        handled_ = guard;
        handled_clock_.start();
        busy_ = nullptr;
    }

    static void force_close(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->done(QMessageBox::Ok);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    Handler handler_;
    QTimer timer_;
    QWidget* busy_ = nullptr;
    QPointer<QWidget> handled_;
    QElapsedTimer handled_clock_;
};

inline QSettings stored_settings() { return QSettings(QStringLiteral("Velto TV"), QStringLiteral("Velto TV")); }

// What the credential store holds now, asked through a store of its own: the password (empty when none),
// nullopt when the store failed or did not answer within `timeout_ms`.
inline std::optional<QString> stored_password(int timeout_ms = 30000) {
    CredentialStore store;
    std::optional<std::optional<QString>> answer;
    store.read_password(nullptr, [&](const std::optional<QString>& password) { answer = password; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, timeout_ms)) return std::nullopt;
    return *answer;
}

// Waits until the window's credential store has answered everything asked of it.
inline bool store_settled(const UI& ui, int timeout_ms = 30000) {
    return QTest::qWaitFor([&] { return ui.credential_store->pending_requests() == 0; }, timeout_ms);
}

// Forgets everything a previous test stored: settings and the keyring entry.
inline void clear_stored_state() {
    QSettings settings = stored_settings();
    settings.clear();
    settings.sync();
    CredentialStore store;
    std::optional<bool> deleted;
    store.delete_password(nullptr, [&](bool ok) { deleted = ok; });
    QVERIFY(QTest::qWaitFor([&] { return deleted.has_value(); }, 30000));
    QVERIFY(*deleted);
}

inline void prepare_app_paths() {
    QString error;
    QVERIFY2(load_app_config(QProcessEnvironment::systemEnvironment(), &error), qPrintable(error));
}

inline void fill_login(UI& ui, const QString& server, const QString& user, const QString& password) {
    ui.login_host->setText(server);
    ui.login_username->setText(user);
    ui.login_password->setText(password);
}

// Presses LOGIN and waits until the load has been applied (the button is enabled again).
inline bool press_login_and_wait(UI& ui, int timeout_ms = 60000) {
    QTest::mouseClick(ui.login_submit_btn, Qt::LeftButton);
    return QTest::qWaitFor([&] { return ui.login_submit_btn->isEnabled(); }, timeout_ms);
}

inline bool on_home_page(const UI& ui) {
    return ui.top_stack->currentWidget() == ui.main_app_container && ui.content_stack->currentIndex() == 0 &&
           ui.nav_frame->isVisible() && ui.body_frame->isVisible();
}

// Signs in as the provider's default user and checks that the window lands on its home page.
inline bool sign_in(UI& ui, const LocalProvider& provider, int timeout_ms = 60000) {
    fill_login(ui, provider.server_url(), QStringLiteral("user"), QStringLiteral("pass"));
    return press_login_and_wait(ui, timeout_ms) && on_home_page(ui);
}

// Starts the local provider serving a generated catalogue of `shape`.
inline bool serve_generated_catalogue(LocalProvider& provider, const CatalogueShape& shape) {
    if (!provider.start()) return false;
    provider.generate_catalogue(shape);
    return true;
}

// How a test shows its window: plain, or maximised and active, where it looks at the whole screen or sends
// real key presses.
enum class WindowShow { Plain, MaximizedActive };

// A fresh main window, shown and signed in to `provider`, on its home page.
// Presses the home page's file tile and picks `path` in the file dialog, typed into its name field as a person
// would; true once the dialog was answered.
inline bool pick_file_with_tile(UI& ui, const QString& path) {
    ModalCatcher catcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) return true;
        auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name_edit != nullptr) name_edit->setText(path);
        if (!QTest::qWaitFor([&] { return dialog->selectedFiles() == QStringList{path}; }, 10000))
            qWarning() << "file dialog holds" << dialog->selectedFiles();
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        return false;
    });
    QTest::mouseClick(ui.tile_file, Qt::LeftButton);
    return QTest::qWaitFor([&] { return catcher.seen.size() == 1; }, 5000);
}

inline bool open_signed_in_window(std::unique_ptr<UI>& ui, const LocalProvider& provider,
                                  WindowShow how = WindowShow::Plain) {
    ui = std::make_unique<UI>();
    if (how == WindowShow::MaximizedActive)
        ui->showMaximized();
    else
        ui->show();
    if (!QTest::qWaitForWindowExposed(ui.get())) return false;
    if (how == WindowShow::MaximizedActive) {
        ui->activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == ui.get(); }, 5000)) return false;
    }
    return sign_in(*ui, provider);
}

// The records a list shows, in its order.
inline QList<ChannelPtr> model_records(const QAbstractItemView* view) {
    QList<ChannelPtr> out;
    if (view->model() == nullptr) return out;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        out << view->model()->index(i, 0).data(Qt::UserRole).value<ChannelPtr>();
    return out;
}

// The toast showing `text`, if one is up.
inline QLabel* find_toast(UI& ui, const QString& text) {
    for (QLabel* label : ui.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == text) return label;
    return nullptr;
}

inline QString artifact_path(const QString& name) {
    QDir().mkpath(QStringLiteral(VELTO_ARTIFACTS_DIR));
    return QDir(QStringLiteral(VELTO_ARTIFACTS_DIR)).filePath(name);
}

}  // namespace velto::testing
