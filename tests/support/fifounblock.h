#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Guards a test that hands the program a FIFO: if the program is still stuck opening it for
// writing after `patience`, a reader opens it and drains it, so a blocking open shows up as a
// failed check instead of a hung test. Finish() (or the destructor) calls the reader off.
class FifoUnblocker {
public:
    explicit FifoUnblocker(std::string path,
                           std::chrono::milliseconds patience = std::chrono::seconds(3))
        : path_(std::move(path)), thread_([this, patience] { Run(patience); }) {}
    ~FifoUnblocker() { Finish(); }
    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;

    // True when the reader had to step in.
    bool Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return unblocked_;
    }

private:
    void Run(std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return done_; })) return;
        lock.unlock();
        unblocked_ = true;
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        char buffer[4096];
        lock.lock();
        while (!done_) {
            lock.unlock();
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            lock.lock();
            wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
        }
        close(fd);
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool unblocked_ = false;
    std::thread thread_;
};
