/*
 * Asks the session bus service asynchronously to hold off the screen saver, and gives back the
 * cookie it answered with to end that. The latest wish, the call in flight and the held cookie are
 * tracked separately, because the wish can change before the reply comes; the reply is then judged
 * by the wish of that moment.
 */
#include "player/screensaver_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velto {

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface_name = QStringLiteral("org.freedesktop.ScreenSaver");

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent) : QObject(parent) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    if (_cookie) send_uninhibit(*_cookie);
}

void ScreenSaverInhibitor::set_inhibited(bool inhibit) {
    if (inhibit == _wanted) return;
    _wanted = inhibit;
    if (inhibit) {
        // Held already, or a request is on its way whose reply will be kept.
        if (_cookie || _pending) return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface_name, QStringLiteral("Inhibit"));
        call << QStringLiteral("Velto TV") << QStringLiteral("Playing video");
        _pending = true;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            // Cleared before the error check, so that after a failed request a later release and
            // inhibit can ask again.
            _pending = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) return;  // no screen saver service: nothing to keep awake
            on_inhibit_reply(reply.value());
        });
        return;
    }
    // While the reply is still on its way there is no cookie to return; on_inhibit_reply releases
    // it on arrival.
    if (_cookie) {
        send_uninhibit(*_cookie);
        _cookie.reset();
    }
}

// Inhibit, release and inhibit again before the reply cost one request, whose cookie is kept here.
void ScreenSaverInhibitor::on_inhibit_reply(uint cookie) {
    if (_wanted) {
        _cookie = cookie;
    } else {
        send_uninhibit(cookie);
    }
}

void ScreenSaverInhibitor::send_uninhibit(uint cookie) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface_name, QStringLiteral("UnInhibit"));
    call << cookie;
    // Sent without waiting for an answer, so the caller is not blocked.
    bus.send(call);
}

}  // namespace velto
