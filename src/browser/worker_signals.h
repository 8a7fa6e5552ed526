#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "playlist/channel.h"
#include "playlist/xtream.h"

namespace velto {

// The account answer of a load: an error map, the decoded answer, or nothing.
using AccountData = std::optional<QJsonValue>;

// Signal carrier of the browser's background loaders. Created on the GUI thread, so an emission from a
// loader thread reaches the connected window slots queued, on the GUI thread.
class WorkerSignals : public QObject {
    Q_OBJECT
public:
    explicit WorkerSignals(QObject* parent = nullptr);

signals:
    // `generation` names the load that produced the result, so a late answer of an older load is told apart.
    void finished(const velto::ChannelList& channels, const QString& loader_type, const velto::AccountData& user_data,
                  quint64 generation);
    // How far the catalogue load of `generation` is; at most every progress_interval_ms, in load order.
    void load_progress(const velto::LoadProgress& progress, quint64 generation);
    // `series_id` names the series the seasons belong to and `request` the opening of the detail page that asked,
    // so an answer for a series no longer open, or for an earlier opening of the same one, is told apart.
    void series_finished(const velto::SeasonList& seasons, const QString& series_name, const QJsonObject& series_info,
                         const QString& series_id, quint64 request);
    void vod_info_finished(const QVariantMap& details, const velto::ChannelPtr& channel, quint64 request);
};

// What a detached loader thread holds instead of the carrier itself: the window may be gone when the
// thread ends, so the carrier is reached only while the window still has it open.
class SignalRelay {
public:
    explicit SignalRelay(WorkerSignals* target) : target_(target) {}

    // GUI thread, before the carrier is destroyed. After it returns no thread touches the carrier.
    void close() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

    // Any thread. Runs `emit_fn(carrier)` unless the relay was closed; returns whether it ran.
    template <typename F>
    bool post(F&& emit_fn) {
        std::lock_guard lock(mutex_);
        if (target_ == nullptr) return false;
        std::forward<F>(emit_fn)(*target_);
        return true;
    }

private:
    std::mutex mutex_;
    WorkerSignals* target_;
};

}  // namespace velto

Q_DECLARE_METATYPE(velto::AccountData)
Q_DECLARE_METATYPE(velto::LoadProgress)
