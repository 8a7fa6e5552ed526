#pragma once

// What the window benchmarks share: their start, the stall meter and the median they print.

#include <QElapsedTimer>
#include <QList>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "local_provider.h"
#include "shell/app_config.h"
#include "shell/log.h"

namespace velto::testing {

inline double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

inline double ms_since(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The whole number given as argument `index`, kept within [lo, hi]; `fallback` when it is not given.
inline int int_argument(int argc, char** argv, int index, int fallback, int lo, int hi) {
    return argc > index ? std::clamp(std::atoi(argv[index]), lo, hi) : fallback;
}

// The data directories, a silent console, and the local provider serving a generated catalogue of `shape`.
// Prints what failed.
inline bool prepare_bench(LocalProvider& provider, const CatalogueShape& shape) {
    QString error;
    if (!load_app_config(QProcessEnvironment::systemEnvironment(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    set_log_sink([](const QString&) {});
    if (!provider.start()) {
        std::fprintf(stderr, "the local provider did not start\n");
        return false;
    }
    provider.generate_catalogue(shape);
    return true;
}

// How late a precise timer fires: the longest time the GUI thread could not run it, and when that was.
class StallMeter {
public:
    explicit StallMeter(int interval_ms) : interval_ns_(qint64(interval_ms) * 1'000'000) {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(interval_ms);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 late = since_tick_.nsecsElapsed() - interval_ns_;
            if (late > longest_ns_) {
                longest_ns_ = late;
                longest_at_ms_ = since_start_.elapsed();
            }
            since_tick_.restart();
        });
    }
    void start() {
        longest_ns_ = 0;
        longest_at_ms_ = 0;
        since_start_.start();
        since_tick_.start();
        ticker_.start();
    }
    // Stops the meter; returns the longest stall in milliseconds.
    double stop_ms() {
        ticker_.stop();
        return double(std::max<qint64>(longest_ns_, 0)) / 1e6;
    }
    // When the longest stall ended, in milliseconds after start().
    [[nodiscard]] double longest_at_ms() const { return double(longest_at_ms_); }

private:
    QTimer ticker_;
    QElapsedTimer since_start_;
    QElapsedTimer since_tick_;
    qint64 interval_ns_;
    qint64 longest_ns_ = 0;
    qint64 longest_at_ms_ = 0;
};

}  // namespace velto::testing
