// What a window sees of a run while it goes: the sums of the run's first
// blocks. Workers finish blocks in any order; a block that finishes ahead of
// one before it waits here until the gap closes, so what the window takes is
// always the sums of units 0 .. n - 1, which a run of n units would give.
// Workers touch it only at block boundaries (one lock per block); the hot
// loops never see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class RunWatch {
 public:
  // Before the workers start: `cells` sums per block, blocks finished by
  // workers 0 .. workers - 1. Forgets any earlier run.
  void Prepare(std::size_t cells, int workers);
  std::size_t Cells() const { return cells_; }

  // The sums of the block `worker` is working on, zero when it starts one.
  double* Sums(int worker) { return own_[static_cast<std::size_t>(worker)].data(); }
  // Units first .. last - 1 are done and their sums are in Sums(worker),
  // which is zero again afterwards. A block ending short leaves a gap the
  // sums never pass.
  void Finish(int worker, std::uint64_t first, std::uint64_t last);

  struct Snapshot {
    std::uint64_t units = 0;  // the sums are those of units 0 .. units - 1
    std::vector<double> sums;
  };
  // The sums of the first units so far; false when nothing was added since
  // the last Take.
  bool Take(Snapshot& out);

 private:
  struct Ahead {
    std::uint64_t first, last;
    std::vector<double> sums;
  };
  std::mutex mutex_;
  std::size_t cells_ = 0;
  std::vector<std::vector<double>> own_;
  std::vector<double> total_;
  std::uint64_t reached_ = 0;
  std::vector<Ahead> ahead_;
  std::vector<std::vector<double>> spare_;  // buffers of blocks merged, for the next ahead
  std::uint64_t version_ = 0, taken_ = 0;
};
