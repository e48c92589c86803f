/*
 * Runs queued tasks, oldest first, on a fixed set of named threads. submit queues a task under the
 * mutex and wakes one worker; the worker takes it under the lock and runs it after releasing the
 * lock, so tasks may submit more. Two shared pools of four threads are built on first use.
 */
#include "common/thread_pool.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

namespace vt {

ThreadPool::ThreadPool(std::size_t threads, std::string name) {
    for (std::size_t i = 0; i < threads; ++i) {
        workers_.emplace_back([this, n = name + "-" + std::to_string(i)] {
            // Linux limits thread names to 15 characters plus the NUL and refuses longer ones.
            pthread_setname_np(pthread_self(), n.substr(0, 15).c_str());
            work();
        });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
}

void ThreadPool::submit(std::function<void()> task) {
    {
        std::lock_guard lk(mu_);
        queue_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lk(mu_);
            cv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue here means stopping, so tasks already queued still run before the
            // destructor's join returns.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "task failed\n");
        }
    }
}

ThreadPool& async_runtime() {
    static ThreadPool pool(4, "vt-async");
    return pool;
}

ThreadPool& blocking_pool() {
    static ThreadPool pool(4, "vt-blocking");
    return pool;
}

}  // namespace vt
