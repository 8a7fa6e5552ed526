/*
 * Registers a callback with set_log_sink and keeps what it receives in a mutex-guarded list, which
 * the query methods search through the copy that lines() returns, so no lock is held during a
 * search.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "shell/log.h"

namespace velto::testing {

// Collects the console lines written while it lives (from any thread).
class LogCapture {
public:
    LogCapture() {
        set_log_sink([this](const QString& line) {
            QMutexLocker lock(&mutex_);
            lines_.append(line);
        });
    }
    // The callback points at this object, so an empty one replaces it before the members are
    // destroyed.
    ~LogCapture() { set_log_sink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] QStringList lines() const {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    [[nodiscard]] bool has_line(const QString& line) const { return lines().contains(line); }
    [[nodiscard]] bool has_prefix(const QString& prefix) const {
        for (const QString& l : lines())
            if (l.startsWith(prefix)) return true;
        return false;
    }
    [[nodiscard]] bool contains(const QString& part) const { return count(part) > 0; }
    // Counts lines, not occurrences: a line that holds `part` twice adds one.
    [[nodiscard]] int count(const QString& part) const {
        int n = 0;
        for (const QString& l : lines()) n += l.contains(part) ? 1 : 0;
        return n;
    }
    [[nodiscard]] int count_starting(const QString& prefix) const {
        int n = 0;
        for (const QString& l : lines()) n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    [[nodiscard]] QString joined() const { return lines().join(QLatin1Char('\n')); }
    void clear() {
        QMutexLocker lock(&mutex_);
        lines_.clear();
    }

private:
    // Mutable because lines() is const yet must lock it.
    mutable QMutex mutex_;
    QStringList lines_;
};

}  // namespace velto::testing
