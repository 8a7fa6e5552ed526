#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace velto::testing {

// A 10 ms timer on the GUI thread; its lateness is how long the thread could not run anything.
class GuiWatch {
public:
    GuiWatch() {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(10);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            longest_ms_ = std::max(longest_ms_, since_tick_.nsecsElapsed() / 1e6 - 10.0);
            since_tick_.start();
            ++ticks_;
        });
    }
    void start() {
        longest_ms_ = 0;
        ticks_ = 0;
        since_tick_.start();
        ticker_.start();
    }
    void stop() { ticker_.stop(); }
    [[nodiscard]] double longest_lateness_ms() const { return longest_ms_; }
    [[nodiscard]] int ticks() const { return ticks_; }

private:
    QTimer ticker_;
    QElapsedTimer since_tick_;
    double longest_ms_ = 0;
    int ticks_ = 0;
};

}  // namespace velto::testing
