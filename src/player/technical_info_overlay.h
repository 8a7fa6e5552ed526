#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <optional>

class QLabel;

namespace velto {

class Player;

// What the technical panel shows, read from the engine.
struct TechnicalStats {
    double buffer_percent = 0.0;
    std::optional<QSize> resolution;
    std::optional<qint64> video_bitrate;  // bits per second
};

// The panel's text for a set of figures.
[[nodiscard]] QString technical_info_text(const TechnicalStats& stats);

// The green-on-black panel with the stream's health, buffer, resolution and bit rate.
class TechnicalInfoOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TechnicalInfoOverlay(Player* player);

    void update_stats();

    QPointer<Player> player;
    QPointer<QLabel> label;
};

}  // namespace velto
