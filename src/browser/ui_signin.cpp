#include <QFile>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <atomic>
#include <thread>
#include <utility>

#include "browser/account_text.h"
#include "browser/credential_store.h"
#include "browser/ui.h"
#include "playlist/http_client.h"
#include "playlist/xtream.h"
#include "shell/app_config.h"
#include "shell/log.h"

namespace velto {
namespace {

QString json_text(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isUndefined() || value.isNull()) return {};
    return value.toVariant().toString();
}

}  // namespace

void UI::setup_login_page_ui() {
    login_page = new QWidget(top_stack);
    auto* page_layout = new QVBoxLayout(login_page);
    page_layout->setContentsMargins(0, 0, 0, 0);

    auto* column = new QWidget(login_page);
    column->setFixedWidth(400);
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(20);

    auto* logo = new QLabel(column);
    logo->setAlignment(Qt::AlignCenter);
    const QString logo_path = resource_path(QStringLiteral("velto-logo.png"));
    const QPixmap logo_pixmap = QFile::exists(logo_path) ? QPixmap(logo_path) : QPixmap();
    if (!logo_pixmap.isNull()) {
        logo->setPixmap(logo_pixmap.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo->setText(QStringLiteral("VELTO TV"));
        logo->setStyleSheet(QStringLiteral("font-size: 32px; font-weight: bold; color: #E2B22D; margin-bottom: 20px;"));
    }
    column_layout->addWidget(logo, 0, Qt::AlignHCenter);

    const QString host = settings->value(QStringLiteral("xtream_host")).toString();
    const QString user = settings->value(QStringLiteral("xtream_user")).toString();

    login_host = new QLineEdit(column);
    login_host->setPlaceholderText(QStringLiteral("Server URL (e.g. http://provider.example:8080)"));
    login_host->setText(host);
    login_host->setFixedHeight(45);
    login_host->setAccessibleName(QStringLiteral("Server URL"));
    column_layout->addWidget(login_host);

    login_username = new QLineEdit(column);
    login_username->setPlaceholderText(QStringLiteral("Username"));
    login_username->setText(user);
    login_username->setFixedHeight(45);
    login_username->setAccessibleName(QStringLiteral("Username"));
    column_layout->addWidget(login_username);

    login_password = new QLineEdit(column);
    login_password->setPlaceholderText(QStringLiteral("Password"));
    login_password->setEchoMode(QLineEdit::Password);
    login_password->setText(migrated_password_);
    login_password->setFixedHeight(45);
    login_password->setAccessibleName(QStringLiteral("Password"));
    column_layout->addWidget(login_password);
    if (migrated_password_.isEmpty()) _fill_stored_password();

    login_submit_btn = new QPushButton(QStringLiteral("LOGIN"), column);
    login_submit_btn->setFixedHeight(50);
    login_submit_btn->setCursor(Qt::PointingHandCursor);
    login_submit_btn->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #E2B22D; color: #000; font-size: 18px; font-weight: bold; "
                       "border-radius: 10px; }"
                       "QPushButton:hover { background-color: #FFD700; }"));
    connect(login_submit_btn, &QPushButton::clicked, this, &UI::handle_login);
    column_layout->addWidget(login_submit_btn);

    login_progress_frame = create_progress_frame(column, login_progress_lbl, login_cancel_btn);
    column_layout->addWidget(login_progress_frame);

    login_error_lbl = new QLabel(column);
    login_error_lbl->setStyleSheet(QStringLiteral("color: #FF5555; font-size: 14px; font-weight: bold;"));
    login_error_lbl->setAlignment(Qt::AlignCenter);
    login_error_lbl->setWordWrap(true);
    login_error_lbl->hide();
    column_layout->addWidget(login_error_lbl);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    page_layout->addStretch(1);
    page_layout->addLayout(row);
    page_layout->addStretch(1);
}

QWidget* UI::create_progress_frame(QWidget* parent, QLabel*& label, QPushButton*& cancel) {
    auto* frame = new QWidget(parent);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    label = new QLabel(frame);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.85); font-size: 14px;"));
    label->setAccessibleName(QStringLiteral("Loading progress"));
    row->addWidget(label, 1);
    cancel = new QPushButton(QStringLiteral("Cancel"), frame);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setAccessibleName(QStringLiteral("Cancel loading"));
    cancel->setAccessibleDescription(QStringLiteral("Stops loading the playlist"));
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { background-color: transparent; color: #E2B22D; border: 1px solid #E2B22D; "
                       "border-radius: 6px; font-size: 13px; font-weight: bold; padding: 4px 14px; }"
                       "QPushButton:hover { background-color: rgba(226, 178, 45, 0.15); }"));
    connect(cancel, &QPushButton::clicked, this, &UI::cancel_load);
    row->addWidget(cancel);
    frame->hide();
    return frame;
}

void UI::set_load_progress_visible(bool visible) {
    for (auto [frame, label] : {std::pair{login_progress_frame, login_progress_lbl},
                                std::pair{home_progress_frame, home_progress_lbl}}) {
        if (!frame) continue;
        if (!visible) label->clear();
        frame->setVisible(visible);
    }
}

void UI::show_load_progress(const LoadProgress& progress, quint64 generation) {
    if (generation != load_generation || !load_cancel_) return;  // a load no longer wanted
    const QString text = progress_text(progress);
    for (QLabel* label : {login_progress_lbl, home_progress_lbl}) {
        if (label) label->setText(text);
    }
}

void UI::cancel_load() {
    if (!load_cancel_) return;
    load_cancel_->cancel();
    load_cancel_.reset();
    // Whatever the stopped load still sends is now stale.
    ++load_generation;
    log_line(QStringLiteral("DEBUG: Catalogue load cancelled by the user"));
    set_load_progress_visible(false);
    login_submit_btn->setEnabled(true);
    login_submit_btn->setText(QStringLiteral("LOGIN"));
}

namespace {
std::atomic<int> running_loads{0};
}  // namespace

int UI::running_loads_for_testing() { return running_loads.load(); }

void UI::_move_old_password() {
    const QString old_key = QStringLiteral("xtream_pass");
    if (!settings->contains(old_key)) return;
    migrated_password_ = settings->value(old_key).toString();
    // Removed at once, whatever the store answers: the password must not stay in a plain file.
    settings->remove(old_key);
    settings->sync();
    credential_store->write_password(migrated_password_, this, [](bool ok) {
        log_line(ok ? QStringLiteral("DEBUG: Moved the stored password from the settings file to the credential store")
                    : QStringLiteral("DEBUG: The stored password could not be moved to the credential store; "
                                     "it was removed from the settings file and is not remembered"));
    });
}

// The store may answer seconds later (a locked keyring asks to be unlocked); the page is usable meanwhile,
// and whatever the user has typed by then stays.
void UI::_fill_stored_password() {
    connect(login_password, &QLineEdit::textEdited, this, [this] { password_edited_ = true; });
    credential_store->read_password(login_password, [this](const std::optional<QString>& password) {
        if (password && !password->isEmpty() && !password_edited_ && login_password->text().isEmpty())
            login_password->setText(*password);
    });
}

std::tuple<QString, QString, QString> UI::get_creds() const {
    const QString host = settings->value(QStringLiteral("xtream_host")).toString();
    const QString user = settings->value(QStringLiteral("xtream_user")).toString();
    QString password;
    if (session_password_)
        password = *session_password_;
    else if (const std::optional<QString> known = credential_store->known_password(); known && !known->isEmpty())
        password = *known;
    else
        password = migrated_password_;
    return {host, user, password};
}

void UI::handle_login() {
    const QString server = login_host->text().trimmed();
    const QString username = login_username->text().trimmed();
    const QString password = login_password->text().trimmed();
    if (server.isEmpty() || username.isEmpty() || password.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Login Error"),
                             QStringLiteral("Please fill in all Xtream credentials."));
        return;
    }

    // Taken first: from here on, the result of any earlier load is stale.
    const quint64 generation = ++load_generation;
    login_submit_btn->setEnabled(false);
    login_submit_btn->setText(QStringLiteral("Connecting..."));

    settings->setValue(QStringLiteral("xtream_host"), server);
    settings->setValue(QStringLiteral("xtream_user"), username);
    settings->sync();
    session_password_ = password;
    // The store writes in the background; the sign-in does not wait for it (a failure is logged).
    credential_store->write_password(password);

    start_load(generation, server, username, password);
}

void UI::start_load(quint64 generation, const QString& server, const QString& username, const QString& password) {
    // An older load still running goes on (its result is dropped when it comes); Cancel stops this one.
    load_cancel_ = std::make_shared<CancelToken>();
    set_load_progress_visible(true);
    login_progress_lbl->setText(progress_text({}));
    home_progress_lbl->setText(progress_text({}));
    ++running_loads;
    std::thread(&UI::_parse_thread_xtream, relay_, generation, load_cancel_, server, username, password).detach();
}

void UI::_parse_thread_xtream(const std::shared_ptr<SignalRelay>& relay, quint64 generation,
                              const std::shared_ptr<CancelToken>& cancel, const QString& server,
                              const QString& username, const QString& password) {
    struct Running {
        ~Running() { --running_loads; }
    } running;
    AccountData user_data;
    ChannelList loaded;
    try {
        user_data = get_user_data(server, username, password, cancel.get());
    } catch (...) {
        user_data.reset();
    }
    if (cancel->cancelled()) return;  // nobody waits for this load any more
    if (user_data && user_data->isObject()) {
        const QString error = user_data->toObject().value(QStringLiteral("error")).toString();
        if (error == QLatin1String("AUTH_FAILED") || error == QLatin1String("ISP_REDIRECTION")) {
            relay->post([&](WorkerSignals& carrier) {
                emit carrier.finished(ChannelList(), QStringLiteral("xtream"), user_data, generation);
            });
            return;
        }
    }
    LoadControl control;
    control.cancel = cancel.get();
    control.on_progress = [&](const LoadProgress& progress) {
        relay->post([&](WorkerSignals& carrier) { emit carrier.load_progress(progress, generation); });
    };
    try {
        loaded = parse_xtream(server, username, password, control);
    } catch (...) {
        // The loaders report their own failures; anything else still ends in a result, never in a dead thread.
        log_line(QStringLiteral("ERROR: Catalogue load ended unexpectedly"));
        loaded.clear();
    }
    if (cancel->cancelled()) return;
    relay->post([&](WorkerSignals& carrier) {
        emit carrier.finished(loaded, QStringLiteral("xtream"), user_data, generation);
    });
}

void UI::finish_load(const ChannelList& new_channels, const QString& loader_type, const AccountData& user_data,
                     quint64 generation) {
    Q_UNUSED(loader_type);
    if (generation != load_generation) {
        // A newer load is still running (or has been applied): the button is its business.
        log_line(QStringLiteral("DEBUG: Dropped the result of an older load (%1, latest %2)")
                     .arg(generation)
                     .arg(load_generation));
        return;
    }
    login_submit_btn->setEnabled(true);
    login_submit_btn->setText(QStringLiteral("LOGIN"));
    load_cancel_.reset();
    set_load_progress_visible(false);

    current_user_data = user_data;

    const QJsonObject account = (user_data && user_data->isObject()) ? user_data->toObject() : QJsonObject();
    if (!account.isEmpty()) {
        const QString error = account.value(QStringLiteral("error")).toString();
        if (error == QLatin1String("AUTH_FAILED")) {
            const QString status = json_text(account.value(QStringLiteral("status")));
            const QString lowered = status.toLower();
            const QString message =
                (lowered == QLatin1String("disabled") || lowered == QLatin1String("banned"))
                    ? QStringLiteral(
                          "Your account is %1. Please contact support or register a new account on our "
                          "website.")
                          .arg(status)
                    : QStringLiteral(
                          "Wrong username or password.\nIf you're a new user, please register via our "
                          "website first.");
            login_error_lbl->setText(message);
            login_error_lbl->show();
            return;
        }
        if (error == QLatin1String("ISP_REDIRECTION")) {
            const QString url = mask_credentials(json_text(account.value(QStringLiteral("url"))));
            QMessageBox::critical(
                this, QStringLiteral("Internet Issue Detected"),
                QStringLiteral("Your ISP is redirecting your connection to a landing page.\n\nRedirect URL: %1\n\n"
                               "This usually means your quota is finished or the IPTV service is blocked. Please "
                               "check your internet or try using a VPN.")
                    .arg(url));
            return;
        }
        if (account.contains(QStringLiteral("user_info"))) {
            if (const std::optional<QString> text = expiry_label_text(*user_data)) expiry_lbl->setText(*text);
        }
    }

    if (new_channels.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("No channels found or connection failed. Please check your credentials."));
        return;
    }

    top_stack->setCurrentWidget(main_app_container);
    nav_frame->show();
    body_frame->show();

    channels = new_channels;
    update_category_list();
    switch_main_tab(current_view_type, get_active_btn());
}

void UI::handle_reload() {
    const auto [server, username, password] = get_creds();
    if (!server.isEmpty() && !username.isEmpty() && !password.isEmpty()) {
        show_toast(QStringLiteral("Reloading playlist..."));
        start_load(++load_generation, server, username, password);
    } else {
        QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("No credentials found to reload."));
    }
}

void UI::logout() {
    stop_and_back();
    // Nothing keeps playing, or holds the screensaver off, behind the login page.
    stop_all_players();
    top_stack->setCurrentWidget(login_page);
    nav_frame->hide();
    body_frame->hide();
}

}  // namespace velto
