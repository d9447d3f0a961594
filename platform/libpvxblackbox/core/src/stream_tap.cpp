/*
 * Holds a bounded queue of media units between the code that offers them and a reader that takes
 * them. Video is accepted from one selected channel and audio whatever the channel, and both share
 * one limit on units and bytes. Producers don't wait for room: what doesn't fit is counted and
 * dropped. One mutex guards all the state, and closing ends both sides.
 */
#include "bbmedia/stream_tap.h"

#include <chrono>

namespace bbmedia {

StreamTap::StreamTap(int channel, size_t max_units, size_t max_bytes)
    : max_units_(max_units), max_bytes_(max_bytes), channel_(channel) {}

void StreamTap::SetChannel(int channel) {
  std::lock_guard<std::mutex> lk(mu_);
  if (channel == channel_) return;
  channel_ = channel;
  // Frames of the new channel can't be decoded from the old one's, so video waits for a key frame.
  need_key_ = true;
}

int StreamTap::channel() const {
  std::lock_guard<std::mutex> lk(mu_);
  return channel_;
}

bool StreamTap::Full(size_t more) const { return queue_.size() >= max_units_ || bytes_ + more > max_bytes_; }

void StreamTap::OfferVideo(int channel, const uint8_t* data, size_t size, bool key, int64_t ts) {
  TapUnit u;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (closed_ || channel != channel_) return;
    ++offered_;
    // One video frame that doesn't fit breaks the chain, so later non-key frames are dropped too,
    // until a key frame arrives that fits.
    if (Full(size)) need_key_ = true;
    if (need_key_ && (!key || Full(size))) {
      ++dropped_;
      return;
    }
    need_key_ = false;
  }
  // The copy is made outside the lock; the reader never waits for it.
  u.channel = channel;
  u.key = key;
  u.ts = ts;
  u.data.assign(data, data + size);
  {
    std::lock_guard<std::mutex> lk(mu_);
    // The tap may have been closed while the copy was made.
    if (closed_) return;
    bytes_ += size;
    queue_.push_back(std::move(u));
  }
  cv_.notify_one();
}

void StreamTap::OfferAudio(const uint8_t* data, size_t size, int64_t ts) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (closed_) return;
    if (Full(size)) {
      ++dropped_;
      return;
    }
    TapUnit u;
    u.audio = true;
    u.ts = ts;
    u.data.assign(data, data + size);
    bytes_ += size;
    queue_.push_back(std::move(u));
  }
  cv_.notify_one();
}

bool StreamTap::Take(TapUnit* out, int timeout_ms) {
  std::unique_lock<std::mutex> lk(mu_);
  if (!cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return closed_ || !queue_.empty(); }))
    return false;
  // Closing wins over queued units; false therefore means either timeout or closed.
  if (closed_) return false;
  *out = std::move(queue_.front());
  queue_.pop_front();
  // The size is read from out, since the queue's element has been moved from.
  bytes_ -= out->data.size();
  return true;
}

void StreamTap::Close() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = true;
    queue_.clear();
    bytes_ = 0;
  }
  cv_.notify_all();
}

uint64_t StreamTap::dropped() const {
  std::lock_guard<std::mutex> lk(mu_);
  return dropped_;
}

uint64_t StreamTap::offered() const {
  std::lock_guard<std::mutex> lk(mu_);
  return offered_;
}

}  // namespace bbmedia
