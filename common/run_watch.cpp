/*
 * Adds finished blocks to a running total strictly in unit order. Finish merges a worker's buffer
 * if it continues the total, or sets it aside until the gap closes. Take copies the total only
 * when the version has moved.
 */
#include "common/run_watch.h"

#include <algorithm>
#include <utility>

void RunWatch::Prepare(std::size_t cells, int workers) {
  std::lock_guard lock(mutex_);
  cells_ = cells;
  own_.assign(static_cast<std::size_t>(std::max(workers, 1)), std::vector<double>(cells, 0.0));
  total_.assign(cells, 0.0);
  reached_ = 0;
  ahead_.clear();
  spare_.clear();
  ++version_;
}

void RunWatch::Finish(int worker, std::uint64_t first, std::uint64_t last) {
  std::vector<double>& own = own_[static_cast<std::size_t>(worker)];
  std::lock_guard lock(mutex_);
  if (first != reached_) {
    // Ahead of a block still running: kept aside, and the worker goes on with a fresh buffer.
    std::vector<double> fresh;
    if (!spare_.empty()) {
      fresh = std::move(spare_.back());
      spare_.pop_back();
    }
    fresh.assign(cells_, 0.0);
    ahead_.push_back({first, last, std::move(own)});
    // The worker's buffer is now another one, so a pointer got from Sums before this call must be
    // fetched again.
    own = std::move(fresh);
    return;
  }
  for (std::size_t i = 0; i < cells_; ++i) total_[i] += own[i];
  std::fill(own.begin(), own.end(), 0.0);
  reached_ = last;
  for (bool merged = true; merged;) {
    merged = false;
    // Scanned afresh after each merge: with 20-29 and 10-19 waiting, the arrival of 0-9 lets in
    // 10-19, and only then does 20-29 fit.
    for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
      if (it->first != reached_) continue;
      for (std::size_t i = 0; i < cells_; ++i) total_[i] += it->sums[i];
      reached_ = it->last;
      spare_.push_back(std::move(it->sums));
      ahead_.erase(it);
      merged = true;
      break;
    }
  }
  ++version_;
}

bool RunWatch::Take(Snapshot& out) {
  std::lock_guard lock(mutex_);
  if (version_ == taken_) return false;
  taken_ = version_;
  out.units = reached_;
  out.sums = total_;
  return true;
}
