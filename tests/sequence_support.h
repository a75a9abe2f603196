// What the two programs' random-sequence tests share: a host whose jobs can be
// stopped before they start, a thread count for one scope, and a cancel from
// another thread while a run is under way.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/run_control.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "platform/host.h"

// Jobs run to the end unless `cancel` is set, in which case they are stopped
// before they start and reported cancelled. Dialogs are the test's own.
class SequenceHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void SetDocumentTitle(const std::string&) override {}
  void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
  void UpdateAllViews() override {}
  bool RunJob(const std::function<void(RunControl&)>& job) override {
    RunControl control;
    if (cancel) control.RequestCancel();
    job(control);
    return !cancel;
  }

  bool cancel = false;
  std::vector<std::string> messages;
};

// All threads again when the scope ends.
struct Threads {
  explicit Threads(int n) { SetThreadCount(n); }
  ~Threads() { SetThreadCount(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

// Asks `control` to stop `delayMs` milliseconds after Start(), from its own
// thread; Join waits for it.
class CancelLater {
 public:
  CancelLater(RunControl& control, int delayMs)
      : thread_([this, &control, delayMs] {
          while (!started_.load()) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
          control.RequestCancel();
        }) {}
  ~CancelLater() {
    if (thread_.joinable()) {
      Start();
      thread_.join();
    }
  }
  CancelLater(const CancelLater&) = delete;
  CancelLater& operator=(const CancelLater&) = delete;

  void Start() { started_.store(true); }
  void Join() { thread_.join(); }

 private:
  std::atomic<bool> started_{false};
  std::thread thread_;
};

// Steps of the generator from `from` to `to`, by stepping; -1 beyond `limit`.
inline std::int64_t StepsBetween(std::uint32_t from, std::uint32_t to, std::int64_t limit) {
  for (std::int64_t k = 0; k <= limit; ++k) {
    if (from == to) return k;
    from = RandomState::Step(from);
  }
  return -1;
}

// Runs `run(state)` (which returns what the run gave) from `start` twice: once
// handed the process's own state, once a state of its own while the process's
// holds another value. A model run draws only from the state it is handed:
// both give the same and end at the same state, and the second leaves the
// process's state alone.
template <class Run>
void ExpectDrawsOnlyFromTheStateHanded(std::uint32_t start, Run&& run) {
  g_randomState = start;
  const auto viaProcess = run(g_randomState);
  const std::uint32_t after = g_randomState;
  constexpr std::uint32_t kElsewhere = 2463534243u;
  g_randomState = kElsewhere;
  std::uint32_t own = start;
  const auto viaOwn = run(own);
  EXPECT_EQ(viaOwn, viaProcess);
  EXPECT_EQ(own, after);
  EXPECT_NE(own, start);
  EXPECT_EQ(g_randomState, kElsewhere);
}
