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
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "playlist/channel.h"
#include "playlist/huge_pages.h"

namespace velto::stream_load {

// Reads the pieces of an answer on a thread of its own, so that reading and making records overlap with
// receiving the next bytes. At most `max_queued` pieces wait; a faster network waits for the reader, so
// memory stays bounded whatever the answer's size.
class PieceReader {
public:
    using Feed = std::function<void(char* data, qsizetype size)>;

    // `pool` holds buffers of earlier lists of the same load: they are used before any new one, and given
    // back to it when this reader ends. Each new buffer is memory touched for the first time, page by page.
    PieceReader(Feed feed, std::vector<QByteArray>& pool)
        : feed_(std::move(feed)), pool_(pool), spare_(std::exchange(pool, {})), thread_([this] { run(); }) {}
    ~PieceReader() {
        stop();
        for (QByteArray& piece : queue_) spare_.push_back(std::move(piece));
        pool_ = std::move(spare_);
    }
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
    // Enough for every buffer in flight: the queued ones, the one being read and the one being received.
    static constexpr std::size_t max_spare = max_queued + 2;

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
            if (spare_.size() < max_spare) spare_.push_back(std::move(piece));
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
    std::vector<QByteArray>& pool_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<QByteArray> queue_;
    std::vector<QByteArray> spare_;  // after pool_: taken from it
    std::atomic<qsizetype> made_{0};
    std::exception_ptr error_;
    bool closing_ = false;
    bool dropping_ = false;
    bool failed_ = false;
    std::thread thread_;  // last: starts once everything it uses is there
};

// The records of one stream list, in fixed chunks: appending never moves the records made before, as a
// growing list did at each doubling (a tenth of a 500,000-movie load went into growing it). A chunk is one
// large page of memory: in pieces of a normal allocator's size, the faults of first touching them cost
// as much again as filling them.
class RecordChunks {
public:
    RecordChunks() = default;
    RecordChunks(RecordChunks&& other) noexcept
        : chunks_(std::exchange(other.chunks_, {})), size_(std::exchange(other.size_, 0)) {}
    RecordChunks& operator=(RecordChunks&& other) noexcept {
        if (this != &other) {
            clear();
            chunks_ = std::exchange(other.chunks_, {});
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    RecordChunks(const RecordChunks&) = delete;
    RecordChunks& operator=(const RecordChunks&) = delete;
    ~RecordChunks() { clear(); }

    void append(ChannelPtr record) {
        if (chunks_.empty() || chunks_.back().size == chunk_records) {
            chunks_.reserve(chunks_.size() + 1);
            chunks_.push_back({static_cast<ChannelPtr*>(huge_pages::allocate(chunk_bytes)), 0});
        }
        Chunk& chunk = chunks_.back();
        new (chunk.records + chunk.size) ChannelPtr(std::move(record));
        ++chunk.size;
        ++size_;
    }
    [[nodiscard]] qsizetype size() const { return size_; }
    // Moves the records to `out` from `at` on; `out` already has room for them. Leaves this empty and
    // returns the place after the last record moved.
    qsizetype move_into(ChannelList& out, qsizetype at) {
        auto to = out.begin() + at;
        for (const Chunk& chunk : chunks_) to = std::move(chunk.records, chunk.records + chunk.size, to);
        clear();
        return to - out.begin();
    }

private:
    struct Chunk {
        ChannelPtr* records;
        std::size_t size;
    };
    static constexpr std::size_t chunk_bytes = huge_pages::page;
    static constexpr std::size_t chunk_records = chunk_bytes / sizeof(ChannelPtr);

    void clear() noexcept {
        for (const Chunk& chunk : chunks_) {
            std::destroy_n(chunk.records, chunk.size);
            huge_pages::release(chunk.records, chunk_bytes);
        }
        chunks_.clear();
        size_ = 0;
    }

    std::vector<Chunk> chunks_;
    qsizetype size_ = 0;
};

}  // namespace velto::stream_load
