#pragma once

// Runs work that must end on hostile input, with a deadline: a fault of that kind is a hang, which would
// otherwise stop the whole test run instead of failing one case.

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace velto::testing {

// The result of `work`, run on a thread of its own, or nullopt when it has not ended within `ms`. Such a
// thread is left running to the end of the process, so `work` must hold only its own copies.
template <typename Work>
auto finish_within(int ms, Work work) -> std::optional<decltype(work())> {
    using Result = decltype(work());
    struct Run {
        std::atomic<bool> done{false};
        std::optional<Result> result;
    };
    const auto run = std::make_shared<Run>();
    std::thread worker([run, work = std::move(work)]() mutable {
        run->result = work();
        run->done.store(true);
    });
    QDeadlineTimer deadline(ms);
    while (!run->done.load() && !deadline.hasExpired()) QThread::msleep(10);
    if (!run->done.load()) {
        worker.detach();
        return std::nullopt;
    }
    worker.join();
    return std::move(run->result);
}

}  // namespace velto::testing
