// For tests that give a named pipe where a file is read: should the code
// under test wait for a writer, the watchdog becomes one after a few
// seconds (it opens the pipe for writing and closes it, so the wait ends in
// an empty read), and the test fails on Fired() instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class PipeWatchdog {
 public:
  explicit PipeWatchdog(std::string pipe, std::chrono::seconds after = std::chrono::seconds(10))
      : thread_([this, pipe = std::move(pipe), after] {
          const auto end = std::chrono::steady_clock::now() + after;
          while (!stop_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          // A writer's open fails (ENXIO) until a reader waits.
          while (!stop_) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
              fired_ = true;
              ::close(fd);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~PipeWatchdog() {
    stop_ = true;
    thread_.join();
  }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

  // Whether the code under test waited for a writer until the watchdog came.
  bool Fired() const { return fired_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> fired_{false};
  std::thread thread_;
};
