#pragma once

#include <QObject>
#include <optional>

namespace velto {

// Keeps the desktop's screen saver away while a video plays, through the freedesktop ScreenSaver
// service on the session bus. Does nothing, silently, when the service is absent.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Inhibits or releases; each call sends at most one message to the service.
    void set_inhibited(bool inhibit);
    [[nodiscard]] std::optional<uint> cookie() const { return _cookie; }

private:
    void on_inhibit_reply(uint cookie);
    void send_uninhibit(uint cookie);

    bool _wanted = false;
    bool _pending = false;
    std::optional<uint> _cookie;
};

}  // namespace velto
