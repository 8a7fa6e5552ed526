#pragma once

// Internal to the catalogue loader: how a stream list's pieces travel from the thread that receives them to
// the one that reads them, and where the records made from them are kept until the load ends.

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "playlist/channel.h"

namespace velto::stream_load {

// Reads the pieces of an answer on a thread of its own, so that reading and making records overlap with
// receiving the next bytes. At most `max_queued` pieces wait; a faster network waits for the reader, so
// memory stays bounded whatever the answer's size.
class PieceReader {
public:
    using Feed = std::function<void(char* data, qsizetype size)>;

    explicit PieceReader(Feed feed) : feed_(std::move(feed)), thread_([this] { run(); }) {}
    ~PieceReader() { stop(); }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The piece itself is queued (no copy: a 160 MB list went through memcpy once more that way), and
    // `piece` gets a buffer read earlier in its place. While the queue is full this waits, calling `waiting`
    // every little while: records are still being made meanwhile, and the caller can tell.
    void push(QByteArray& piece, const std::function<void()>& waiting) {
        {
            std::unique_lock lock(mutex_);
            while (!space_.wait_for(lock, std::chrono::milliseconds(20),
                                    [&] { return queue_.size() < max_queued || failed_; })) {
                lock.unlock();
                waiting();
                lock.lock();
            }
            if (failed_) return;
            queue_.push_back(std::exchange(piece, QByteArray()));
            if (!spare_.empty()) {
                piece = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        ready_.notify_one();
    }

    // Records made so far, as the reading thread last told (the list itself is its own while it reads).
    [[nodiscard]] qsizetype made() const { return made_.load(std::memory_order_relaxed); }

    // Every queued piece has been read; rethrows what the reading threw. Calls `waiting` as push does.
    void finish(const std::function<void()>& waiting) {
        {
            std::unique_lock lock(mutex_);
            closing_ = true;
            ready_.notify_all();
            while (!space_.wait_for(lock, std::chrono::milliseconds(20), [&] { return queue_.empty() || failed_; })) {
                lock.unlock();
                waiting();
                lock.lock();
            }
        }
        close(false);
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }
    // Pieces still queued are dropped.
    void stop() { close(true); }

    // For the reading thread, after each piece.
    void set_made(qsizetype made) { made_.store(made, std::memory_order_relaxed); }

private:
    static constexpr std::size_t max_queued = 4;

    void run() {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty() || closing_; });
                if (queue_.empty() || dropping_) return;
                piece = std::move(queue_.front());
                queue_.pop_front();
            }
            space_.notify_one();
            try {
                feed_(piece.data(), piece.size());
            } catch (...) {
                std::lock_guard lock(mutex_);
                error_ = std::current_exception();
                failed_ = true;
                queue_.clear();
                space_.notify_all();
                return;
            }
            std::lock_guard lock(mutex_);
            if (spare_.size() < max_queued) spare_.push_back(std::move(piece));
        }
    }

    void close(bool drop) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            dropping_ = dropping_ || drop;
        }
        ready_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    Feed feed_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<QByteArray> queue_;
    std::vector<QByteArray> spare_;
    std::atomic<qsizetype> made_{0};
    std::exception_ptr error_;
    bool closing_ = false;
    bool dropping_ = false;
    bool failed_ = false;
    std::thread thread_;  // last: starts once everything it uses is there
};

// The records of one stream list, in fixed chunks: appending never moves the records made before, as a
// growing list did at each doubling (a tenth of a 500,000-movie load went into growing it).
class RecordChunks {
public:
    void append(ChannelPtr record) {
        if (chunks_.empty() || chunks_.back().size() == chunk_records) {
            chunks_.emplace_back();
            chunks_.back().reserve(chunk_records);
        }
        chunks_.back().push_back(std::move(record));
        ++size_;
    }
    [[nodiscard]] qsizetype size() const { return size_; }
    // Moves the records to `out` from `at` on; `out` already has room for them.
    void move_into(ChannelList& out, qsizetype at) {
        auto to = out.begin() + at;
        for (auto& chunk : chunks_) to = std::move(chunk.begin(), chunk.end(), to);
        *this = {};
    }

private:
    static constexpr std::size_t chunk_records = 16384;
    std::vector<std::vector<ChannelPtr>> chunks_;
    qsizetype size_ = 0;
};

}  // namespace velto::stream_load
