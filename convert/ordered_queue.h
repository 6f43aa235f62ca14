// The one owner of the work that several threads share: a bounded queue of
// finished items, filled by loader threads in any order and taken in order
// by the one thread that writes. Each loader claims the next position of the
// sequence, makes its item and puts it back under that position; the writer
// takes position 0, 1, 2, ... and waits for each. At most `capacity`
// positions are claimed and not yet taken, so the memory the items hold
// stays bounded whatever the sequence's length. Nothing else is shared.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <typename Item>
class OrderedQueue {
 public:
  // A queue for the positions 0 to `positions` - 1, `capacity` (at least 1)
  // of them on the way at a time.
  OrderedQueue(std::size_t capacity, std::size_t positions) : slots_(capacity ? capacity : 1), positions_(positions) {}

  // Loader side: the next position to make, waiting while the queue is
  // full. False once every position is claimed or the queue is closed.
  bool Claim(std::size_t& position) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return closed_ || nextClaim_ >= positions_ || nextClaim_ < nextTake_ + slots_.size(); });
    if (closed_ || nextClaim_ >= positions_) return false;
    position = nextClaim_++;
    return true;
  }

  // Loader side: the item of a claimed position.
  void Put(std::size_t position, Item item) {
    {
      std::lock_guard lock(mutex_);
      slots_[position % slots_.size()] = std::move(item);
    }
    filled_.notify_one();
  }

  // Writer side: the item of the next position in order, waiting until it
  // is there. Nothing once the queue is closed or every position taken.
  std::optional<Item> Take() {
    std::unique_lock lock(mutex_);
    if (nextTake_ >= positions_) return std::nullopt;
    std::optional<Item>& slot = slots_[nextTake_ % slots_.size()];
    filled_.wait(lock, [&] { return closed_ || slot.has_value(); });
    if (!slot) return std::nullopt;
    std::optional<Item> item = std::move(slot);
    slot.reset();
    ++nextTake_;
    lock.unlock();
    // One position more may be claimed: one loader is enough to wake.
    freed_.notify_one();
    return item;
  }

  // Ends the queue: loaders claim nothing more, a waiting writer gets nothing.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    filled_.notify_all();
    freed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;  // the writer waits for its item
  std::condition_variable freed_;   // loaders wait for room
  std::vector<std::optional<Item>> slots_;
  const std::size_t positions_;
  std::size_t nextClaim_ = 0;
  std::size_t nextTake_ = 0;
  bool closed_ = false;
};
