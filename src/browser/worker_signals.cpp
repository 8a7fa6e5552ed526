/*
 * Registers the loader signals' own argument types with Qt, so queued emissions can copy them
 * across threads.
 */
#include "browser/worker_signals.h"

namespace velto {

WorkerSignals::WorkerSignals(QObject* parent) : QObject(parent) {
    // Names carry the namespace because they must match the spelling in the signal signatures.
    qRegisterMetaType<ChannelList>("velto::ChannelList");
    qRegisterMetaType<AccountData>("velto::AccountData");
    qRegisterMetaType<SeasonList>("velto::SeasonList");
    qRegisterMetaType<ChannelPtr>("velto::ChannelPtr");
    qRegisterMetaType<LoadProgress>("velto::LoadProgress");
}

}  // namespace velto
