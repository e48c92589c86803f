// A small fixed pool of named threads. Tasks run in submission order per
// worker availability; stopping joins every worker after the queue drains.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt {

class ThreadPool {
public:
    ThreadPool(std::size_t threads, std::string name);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::function<void()> task);

private:
    void work();
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The shared asynchronous runtime, created on first use, and its pool for
// blocking file and server work.
ThreadPool& async_runtime();
ThreadPool& blocking_pool();

}  // namespace vt
