#pragma once

#include <QLabel>
#include <QPointer>

namespace velto {

class Player;

// The floating subtitle window; also shows short temporary messages over the video.
class SubtitleLabel : public QLabel {
    Q_OBJECT
public:
    SubtitleLabel(Player* owner, QWidget* parent_window);

    // Hides the window for an empty text unless a temporary message shows; sizes, shows and raises it otherwise.
    void setText(const QString& text);
    void set_temporary_text(const QString& text, int duration_ms = 5000);
    void _clear_temp();

    QPointer<Player> player;
    bool _is_temp = false;
};

}  // namespace velto
