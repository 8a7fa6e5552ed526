#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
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
#include "playlist/m3u.h"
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
    logo->setAccessibleName(QStringLiteral("Velto TV logo"));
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

    // The two ways in, as a pair of buttons of which one is always on.
    auto* kind_row = new QWidget(column);
    auto* kind_layout = new QHBoxLayout(kind_row);
    kind_layout->setContentsMargins(0, 0, 0, 0);
    kind_layout->setSpacing(0);
    auto* kind_group = new QButtonGroup(kind_row);
    kind_group->setExclusive(true);
    const auto make_kind_button = [&](const QString& text, const QString& kind, bool left) {
        auto* button = new QPushButton(text, kind_row);
        button->setCheckable(true);
        button->setFixedHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(text);
        button->setAccessibleDescription(QStringLiteral("Sign in with this kind of access"));
        const QString corners =
            left ? QStringLiteral("border-top-left-radius: 10px; border-bottom-left-radius: 10px;")
                 : QStringLiteral("border-top-right-radius: 10px; border-bottom-right-radius: 10px;");
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: transparent; color: #E0E0E0; font-size: 14px; "
                           "font-weight: bold; border: 1px solid #E2B22D; border-radius: 0px; %1 }"
                           "QPushButton:hover { background-color: rgba(226, 178, 45, 0.15); }"
                           "QPushButton:checked { background-color: #E2B22D; color: #000; }")
                .arg(corners));
        kind_group->addButton(button);
        kind_layout->addWidget(button, 1);
        connect(button, &QPushButton::clicked, this, [this, kind] { set_login_kind(kind); });
        return button;
    };
    login_kind_xtream_btn = make_kind_button(QStringLiteral("Xtream account"), login_kind_xtream, true);
    login_kind_m3u_btn = make_kind_button(QStringLiteral("M3U playlist"), login_kind_m3u, false);
    column_layout->addWidget(kind_row);

    const QString host = settings->value(QStringLiteral("xtream_host")).toString();
    const QString user = settings->value(QStringLiteral("xtream_user")).toString();

    login_xtream_fields = new QWidget(column);
    auto* xtream_layout = new QVBoxLayout(login_xtream_fields);
    xtream_layout->setContentsMargins(0, 0, 0, 0);
    xtream_layout->setSpacing(20);

    login_host = new QLineEdit(login_xtream_fields);
    login_host->setPlaceholderText(QStringLiteral("Server URL (e.g. http://provider.example:8080)"));
    login_host->setText(host);
    login_host->setFixedHeight(45);
    login_host->setAccessibleName(QStringLiteral("Server URL"));
    xtream_layout->addWidget(login_host);

    login_username = new QLineEdit(login_xtream_fields);
    login_username->setPlaceholderText(QStringLiteral("Username"));
    login_username->setText(user);
    login_username->setFixedHeight(45);
    login_username->setAccessibleName(QStringLiteral("Username"));
    xtream_layout->addWidget(login_username);

    login_password = new QLineEdit(login_xtream_fields);
    login_password->setPlaceholderText(QStringLiteral("Password"));
    login_password->setEchoMode(QLineEdit::Password);
    login_password->setText(migrated_password_);
    login_password->setFixedHeight(45);
    login_password->setAccessibleName(QStringLiteral("Password"));
    xtream_layout->addWidget(login_password);
    if (migrated_password_.isEmpty()) _fill_stored_password();
    column_layout->addWidget(login_xtream_fields);

    // An M3U address often carries the account's user name and password, so the field hides it like a
    // password until the person asks to see it.
    login_m3u_fields = new QWidget(column);
    auto* m3u_layout = new QHBoxLayout(login_m3u_fields);
    m3u_layout->setContentsMargins(0, 0, 0, 0);
    m3u_layout->setSpacing(8);
    login_m3u_source = new QLineEdit(login_m3u_fields);
    login_m3u_source->setPlaceholderText(QStringLiteral("Playlist address or file"));
    login_m3u_source->setEchoMode(QLineEdit::Password);
    login_m3u_source->setFixedHeight(45);
    login_m3u_source->setAccessibleName(QStringLiteral("Playlist address or file"));
    login_m3u_source->setAccessibleDescription(
        QStringLiteral("An http or https address of an M3U playlist, or the path of a playlist file"));
    m3u_layout->addWidget(login_m3u_source, 1);
    const QString side_style = QStringLiteral(
        "QPushButton { background-color: rgba(255, 255, 255, 15); color: #FFFFFF; border: 1px solid rgba(255, 255, "
        "255, 30); border-radius: 10px; font-size: 13px; font-weight: bold; padding: 0 10px; }"
        "QPushButton:hover { border-color: #E2B22D; color: #E2B22D; }"
        "QPushButton:checked { color: #E2B22D; border-color: #E2B22D; }");
    login_m3u_show_btn = new QPushButton(QStringLiteral("Show"), login_m3u_fields);
    login_m3u_show_btn->setCheckable(true);
    login_m3u_show_btn->setFixedHeight(45);
    login_m3u_show_btn->setCursor(Qt::PointingHandCursor);
    login_m3u_show_btn->setStyleSheet(side_style);
    login_m3u_show_btn->setAccessibleName(QStringLiteral("Show playlist address"));
    connect(login_m3u_show_btn, &QPushButton::toggled, this, [this](bool shown) {
        login_m3u_source->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        login_m3u_show_btn->setText(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
        login_m3u_show_btn->setAccessibleName(shown ? QStringLiteral("Hide playlist address")
                                                    : QStringLiteral("Show playlist address"));
    });
    m3u_layout->addWidget(login_m3u_show_btn);
    login_m3u_browse_btn = new QPushButton(QStringLiteral("Browse\u2026"), login_m3u_fields);
    login_m3u_browse_btn->setFixedHeight(45);
    login_m3u_browse_btn->setCursor(Qt::PointingHandCursor);
    login_m3u_browse_btn->setStyleSheet(side_style);
    login_m3u_browse_btn->setAccessibleName(QStringLiteral("Browse for a playlist file"));
    connect(login_m3u_browse_btn, &QPushButton::clicked, this, &UI::browse_playlist_file);
    m3u_layout->addWidget(login_m3u_browse_btn);
    column_layout->addWidget(login_m3u_fields);
    connect(login_m3u_source, &QLineEdit::textEdited, this, [this] { m3u_source_edited_ = true; });

    login_submit_btn = new QPushButton(QStringLiteral("LOGIN"), column);
    login_submit_btn->setFixedHeight(50);
    login_submit_btn->setCursor(Qt::PointingHandCursor);
    login_submit_btn->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #E2B22D; color: #000; font-size: 18px; font-weight: bold; "
                       "border-radius: 10px; }"
                       "QPushButton:hover { background-color: #FFD700; }"));
    connect(login_submit_btn, &QPushButton::clicked, this, &UI::handle_login);
    // Enter in any field signs in, as LOGIN does; a click on a disabled button (a load runs) does nothing.
    for (QLineEdit* field : {login_host, login_username, login_password, login_m3u_source})
        connect(field, &QLineEdit::returnPressed, login_submit_btn, &QPushButton::click);
    // A failed sign-in's reason, said by the password field, is stale once the credentials are changed.
    for (QLineEdit* field : {login_host, login_username, login_password})
        connect(field, &QLineEdit::textEdited, this, [this] {
            // Only when there is a reason to clear: each change is announced, at every key typed otherwise.
            if (!login_password->accessibleDescription().isEmpty()) login_password->setAccessibleDescription(QString());
        });
    column_layout->addWidget(login_submit_btn);

    login_progress_frame = create_progress_frame(column, login_progress_lbl, login_cancel_btn);
    column_layout->addWidget(login_progress_frame);

    login_error_lbl = new QLabel(column);
    login_error_lbl->setStyleSheet(QStringLiteral("color: #FF5555; font-size: 14px; font-weight: bold;"));
    login_error_lbl->setAlignment(Qt::AlignCenter);
    login_error_lbl->setWordWrap(true);
    login_error_lbl->hide();
    column_layout->addWidget(login_error_lbl);

    _show_login_kind();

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
    // Named by its text: a name of its own would hide the text from screen readers; the description says what it is.
    label->setAccessibleDescription(QStringLiteral("Loading progress"));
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
    for (auto [frame, label] :
         {std::pair{login_progress_frame, login_progress_lbl}, std::pair{home_progress_frame, home_progress_lbl}}) {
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
    _end_load_controls();
}

void UI::_begin_login_controls() {
    // Cancel takes the keyboard from LOGIN before LOGIN is disabled: Qt would hand it on to the next control,
    // round to the first kind button, where a second Space would switch the kind mid-load.
    if (focusWidget() == login_submit_btn && login_progress_frame->isVisible())
        login_cancel_btn->setFocus(Qt::OtherFocusReason);
    login_submit_btn->setEnabled(false);
    login_submit_btn->setText(QStringLiteral("Connecting..."));
    // The answer speaks of the fields that were sent: the other kind's fields must not replace them meanwhile.
    login_kind_xtream_btn->setEnabled(false);
    login_kind_m3u_btn->setEnabled(false);
}

void UI::_end_load_controls() {
    // LOGIN comes back before the progress line goes, and a focused Cancel hands the keyboard back to what
    // started the load; hidden while focused, it would pass it on to whatever control comes next.
    QWidget* focused = focusWidget();
    login_submit_btn->setEnabled(true);
    login_submit_btn->setText(QStringLiteral("LOGIN"));
    login_kind_xtream_btn->setEnabled(true);
    login_kind_m3u_btn->setEnabled(true);
    if (focused == login_cancel_btn)
        login_submit_btn->setFocus(Qt::OtherFocusReason);
    else if (focused == home_cancel_btn)
        tile_reload->setFocus(Qt::OtherFocusReason);
    set_load_progress_visible(false);
}

namespace {
std::atomic<int> running_loads{0};
}  // namespace

int UI::running_loads_for_testing() { return running_loads.load(); }

void UI::_move_old_password() {
    const QString old_key = QStringLiteral("xtream_pass");
    if (!settings->contains(old_key)) return;
    const QString old_password = settings->value(old_key).toString();
    // Removed at once, whatever the store answers: the password must not stay in a plain file.
    settings->remove(old_key);
    settings->sync();
    // A settings file that cannot be written (read-only, full disk) still holds it: say so, not that it moved.
    const bool removed = settings->status() == QSettings::NoError;
    if (!removed) {
        log_line(QStringLiteral("DEBUG: The stored password could not be removed from the settings file (%1); "
                                "it is still there in clear")
                     .arg(QDir::toNativeSeparators(settings->fileName())));
    }
    // An empty old key holds no password; written to the store it would replace the real one there.
    if (old_password.isEmpty()) return;
    migrated_password_ = old_password;
    credential_store->write_password(migrated_password_, this, [removed](bool ok) {
        if (ok && removed) {
            log_line(QStringLiteral("DEBUG: Moved the stored password from the settings file to the credential store"));
        } else if (ok) {
            log_line(
                QStringLiteral("DEBUG: Copied the stored password to the credential store, but the move did not "
                               "complete: the password is still in the settings file"));
        } else if (removed) {
            log_line(
                QStringLiteral("DEBUG: The stored password could not be moved to the credential store; "
                               "it was removed from the settings file and is not remembered"));
        } else {
            log_line(
                QStringLiteral("DEBUG: The stored password could not be moved to the credential store, and it "
                               "is still in the settings file"));
        }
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

void UI::set_login_kind(const QString& kind) {
    const QString chosen = kind == login_kind_m3u ? login_kind_m3u : login_kind_xtream;
    if (chosen != login_kind) {
        // A message about the other way in no longer applies.
        login_error_lbl->clear();
        login_error_lbl->hide();
        login_password->setAccessibleDescription(QString());
    }
    login_kind = chosen;
    _show_login_kind();
    if (settings->value(QStringLiteral("login_kind")).toString() != chosen) {
        settings->setValue(QStringLiteral("login_kind"), chosen);
        settings->sync();
    }
}

void UI::_show_login_kind() {
    const bool m3u = login_kind == login_kind_m3u;
    login_kind_m3u_btn->setChecked(m3u);
    login_kind_xtream_btn->setChecked(!m3u);
    login_xtream_fields->setVisible(!m3u);
    login_m3u_fields->setVisible(m3u);
    if (m3u) _fill_stored_m3u_source();
}

void UI::browse_playlist_file() {
    QString start = login_m3u_source->text().trimmed();
    start = !start.isEmpty() && !is_m3u_url(start) ? QFileInfo(start).absolutePath() : QString();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Playlist"), start,
                                                      QStringLiteral("Playlists (*.m3u *.m3u8)"));
    return_keyboard_after_dialog();
    if (path.isEmpty()) return;
    login_m3u_source->setText(QDir::toNativeSeparators(path));
    m3u_source_edited_ = true;
}

// Like the password: the store may answer late, and what the user typed meanwhile stays. Asked only once
// the playlist field is shown, so a person who signs in with an account never waits on it.
void UI::_fill_stored_m3u_source() {
    if (m3u_source_asked_) return;
    m3u_source_asked_ = true;
    m3u_source_store->read_password(login_m3u_source, [this](const std::optional<QString>& source) {
        if (source && !source->isEmpty() && !m3u_source_edited_ && login_m3u_source->text().isEmpty())
            login_m3u_source->setText(*source);
    });
}

QString UI::get_m3u_source() const {
    if (session_m3u_source_) return *session_m3u_source_;
    return m3u_source_store->known_password().value_or(QString());
}

void UI::handle_login() {
    if (login_kind == login_kind_m3u) {
        handle_m3u_login();
        return;
    }
    const QString server = login_host->text().trimmed();
    const QString username = login_username->text().trimmed();
    const QString password = login_password->text().trimmed();
    if (server.isEmpty() || username.isEmpty() || password.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Login Error"),
                             QStringLiteral("Please fill in all Xtream credentials."));
        return_keyboard_after_dialog();
        return;
    }

    // Taken first: from here on, the result of any earlier load is stale.
    const quint64 generation = ++load_generation;

    settings->setValue(QStringLiteral("xtream_host"), server);
    settings->setValue(QStringLiteral("xtream_user"), username);
    settings->sync();
    session_password_ = password;
    // The store writes in the background; the sign-in does not wait for it (a failure is logged).
    credential_store->write_password(password);

    start_load(generation, server, username, password);
    _begin_login_controls();
}

void UI::start_load(quint64 generation, const QString& server, const QString& username, const QString& password) {
    // An older load still running is stopped: its result would be dropped anyway, and meanwhile it would
    // download and build a whole catalogue beside this one (two presses of Reload made two).
    if (load_cancel_) load_cancel_->cancel();
    load_cancel_ = std::make_shared<CancelToken>();
    loading_account_ = server + QLatin1Char('\n') + username;
    set_load_progress_visible(true);
    login_progress_lbl->setText(progress_text({}));
    home_progress_lbl->setText(progress_text({}));
    ++running_loads;
    std::thread(&UI::_parse_thread_xtream, relay_, generation, load_cancel_, server, username, password).detach();
}

void UI::handle_m3u_login() {
    const QString source = login_m3u_source->text().trimmed();
    if (source.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Login Error"),
                             QStringLiteral("Please enter a playlist address or choose a playlist file."));
        return_keyboard_after_dialog();
        return;
    }
    const quint64 generation = ++load_generation;
    login_error_lbl->hide();

    settings->setValue(QStringLiteral("login_kind"), login_kind_m3u);
    settings->sync();
    session_m3u_source_ = source;
    // Never in the settings file: the address may hold the account's password.
    m3u_source_store->write_password(source);

    start_m3u_load(generation, source);
    _begin_login_controls();
}

void UI::start_m3u_load(quint64 generation, const QString& source) {
    // A provider's playlist lists live channels as "http://host/USER/PASSWORD/ID": the reader remembers the
    // password that the address or the entries show before it hands the records over, so it is masked in
    // those addresses too, wherever they are logged or stored.
    if (load_cancel_) load_cancel_->cancel();  // as in start_load
    load_cancel_ = std::make_shared<CancelToken>();
    loading_m3u_source_ = source;
    set_load_progress_visible(true);
    LoadProgress first;
    first.stage = LoadProgress::Stage::Playlist;
    login_progress_lbl->setText(progress_text(first));
    home_progress_lbl->setText(progress_text(first));
    log_line(QStringLiteral("DEBUG: Reading the M3U playlist %1").arg(mask_credentials(source)));
    ++running_loads;
    std::thread(&UI::_parse_thread_m3u, relay_, generation, load_cancel_, source).detach();
}

void UI::_parse_thread_m3u(const std::shared_ptr<SignalRelay>& relay, quint64 generation,
                           const std::shared_ptr<CancelToken>& cancel, const QString& source) {
    struct Running {
        ~Running() { --running_loads; }
    } running;
    QJsonObject outcome;
    M3uResult result;
    try {
        if (!is_m3u_url(source) && !QFileInfo::exists(source)) {
            log_line(QStringLiteral("Error parsing M3U: no such file: %1").arg(mask_credentials(source)));
            outcome.insert(QStringLiteral("missing_file"), true);
        } else {
            QElapsedTimer since_report;
            since_report.start();
            result = read_m3u(
                source,
                [&](qint64 bytes, qsizetype entries) {
                    if (since_report.elapsed() >= progress_interval_ms) {
                        since_report.restart();
                        LoadProgress progress;
                        progress.stage = LoadProgress::Stage::Playlist;
                        progress.records = entries;
                        progress.bytes = bytes;
                        relay->post([&](WorkerSignals& carrier) { emit carrier.load_progress(progress, generation); });
                    }
                    return true;
                },
                cancel.get());
        }
    } catch (...) {
        log_line(QStringLiteral("ERROR: Playlist load ended unexpectedly"));
        result = M3uResult();
    }
    if (cancel->cancelled()) return;
    if (result.not_a_playlist) {
        outcome.insert(QStringLiteral("not_a_playlist"), result.not_a_playlist_reason);
    } else if (!result.error.isEmpty()) {
        // A read that broke off (connection lost, time-out, size cap, unreadable file) counts as failed, as
        // a broken Xtream list does: the entries before the break would pass for the whole playlist, and a
        // reload would swap the catalogue on display for that fragment. The reader has logged why.
        result.channels.clear();
    }
    relay->post([&](WorkerSignals& carrier) {
        emit carrier.finished(result.channels, login_kind_m3u, QJsonValue(outcome), generation);
    });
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
    if (generation != load_generation) {
        // A newer load is still running (or has been applied): the button is its business.
        log_line(QStringLiteral("DEBUG: Dropped the result of an older load (%1, latest %2)")
                     .arg(generation)
                     .arg(load_generation));
        return;
    }
    load_cancel_.reset();
    _end_load_controls();

    if (loader_type == login_kind_m3u) {
        if (!finish_m3u_load(new_channels, user_data)) return;
        show_catalogue(new_channels);
        return;
    }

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
            // The keyboard goes where the fix is typed, and the field says why, so a screen reader user hears
            // the failure as well as sees it. Only when the field is shown: after a reload the login page is
            // hidden, and keys typed elsewhere would go into its password field.
            login_password->setAccessibleDescription(message);
            if (login_password->isVisibleTo(this)) {
                login_password->setFocus(Qt::OtherFocusReason);
                login_password->selectAll();
            }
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
            return_keyboard_after_dialog();
            return;
        }
        if (account.contains(QStringLiteral("user_info"))) {
            if (const std::optional<QString> text = expiry_label_text(*user_data)) {
                expiry_lbl->setText(*text);
                expiry_account_ = loading_account_;
            }
        }
    }

    if (new_channels.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("No channels found or connection failed. Please check your credentials."));
        return_keyboard_after_dialog();
        return;
    }

    // Without an account answer this time the line stays as it was, unless it spoke of a playlist or of
    // another account: then it goes back to saying the account is not known yet.
    if (expiry_account_ != loading_account_) {
        expiry_lbl->setText(expiry_unknown_text());
        expiry_account_ = loading_account_;
    }
    catalogue_kind = login_kind_xtream;
    catalogue_source.clear();
    show_catalogue(new_channels);
}

bool UI::finish_m3u_load(const ChannelList& new_channels, const AccountData& outcome) {
    // A playlist has no account behind it.
    current_user_data.reset();
    const QJsonObject result = (outcome && outcome->isObject()) ? outcome->toObject() : QJsonObject();
    if (result.value(QStringLiteral("missing_file")).toBool()) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("Playlist file not found:\n%1").arg(mask_credentials(loading_m3u_source_)));
        return_keyboard_after_dialog();
        return false;
    }
    if (const QString reason = result.value(QStringLiteral("not_a_playlist")).toString(); !reason.isEmpty()) {
        QMessageBox::warning(
            this, QStringLiteral("Warning"),
            QStringLiteral("This is not a playlist: the address or file holds %1. Please check the address.")
                .arg(reason));
        return_keyboard_after_dialog();
        return false;
    }
    if (new_channels.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("No channels found or connection failed. Please check your credentials."));
        return_keyboard_after_dialog();
        return false;
    }
    catalogue_kind = login_kind_m3u;
    catalogue_source = loading_m3u_source_;
    expiry_lbl->setText(QStringLiteral("M3U playlist: %1 channels").arg(new_channels.size()));
    expiry_account_.clear();
    return true;
}

void UI::show_catalogue(const ChannelList& new_channels) {
    const bool signing_in = top_stack->currentWidget() != main_app_container;
    top_stack->setCurrentWidget(main_app_container);
    nav_frame->show();
    body_frame->show();

    channels = new_channels;
    // A record keeps the memory of its whole load: one left in a list, a search strip or a pointer would
    // keep the earlier catalogue beside this one. The players stop and the detail page closes below.
    current_channel.reset();
    detail_channel.reset();
    // The strips are emptied, not rebuilt: one may have its context menu open, and the results page is not
    // shown again before the search text changes, which rebuilds them.
    for (QListView* view : search_scroll_content->findChildren<QListView*>()) show_records(view, {});
    for (QListView* view : {live_list_view, grid_view}) show_records(view, {});
    update_category_list();
    switch_main_tab(current_view_type, get_active_btn());
    // Re-selecting the section stopped any playback; a full-screen player leaves full screen with it, or the
    // list came back without its bars and margins (and the live page without its channel list).
    if (isFullScreen()) set_fullscreen_mode(false);
    if (signing_in) {
        // An earlier refusal is over once a sign-in has worked; it would show again after a sign-out.
        login_error_lbl->hide();
        login_password->setAccessibleDescription(QString());
        focus_page(content_stack->currentWidget());
    }
}

void UI::handle_reload() {
    // The catalogue on display decides what is read again; before any, the kind last chosen.
    const QString kind = catalogue_kind.isEmpty() ? login_kind : catalogue_kind;
    if (kind == login_kind_m3u) {
        const QString source = catalogue_kind == login_kind_m3u ? catalogue_source : get_m3u_source();
        if (source.isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("No credentials found to reload."));
            return_keyboard_after_dialog();
            return;
        }
        show_toast(QStringLiteral("Reloading playlist..."));
        start_m3u_load(++load_generation, source);
        return;
    }
    const auto [server, username, password] = get_creds();
    if (!server.isEmpty() && !username.isEmpty() && !password.isEmpty()) {
        show_toast(QStringLiteral("Reloading playlist..."));
        start_load(++load_generation, server, username, password);
    } else {
        QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("No credentials found to reload."));
        return_keyboard_after_dialog();
    }
}

void UI::logout() {
    // A reload still running would show the catalogue again when it ends, undoing the sign-out.
    cancel_load();
    stop_and_back();
    // Nothing keeps playing, or holds the screensaver off, behind the login page.
    stop_all_players();
    top_stack->setCurrentWidget(login_page);
    nav_frame->hide();
    body_frame->hide();
    focus_page(login_page);
}

}  // namespace velto
