/*
 * Keeps a small fixed table of temporaries that a signal handler can clear without locks or
 * allocation. RecordTemporary claims a slot, fills it and marks it Live; the handler unlinks what
 * is Live, ends an open progress line and raises the signal again under its default action. Both
 * recording and opening a line install the handlers first.
 */
#include "common/signal_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// A handler may only read what is whole: a slot's name and folder are
// written while it is Filling and read only once it is Live.
enum SlotState : int { kFree, kFilling, kLive };

struct Slot {
  std::atomic<int> state{kFree};
  // Not duplicated, so the caller keeps the folder open for as long as the slot is Live.
  int dirfd = -1;
  bool folder = false;
  char name[PATH_MAX] = {};
};

constexpr int kSlots = 8;
Slot g_slots[kSlots];
std::atomic<bool> g_openLine{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int signal) {
  const int saved = errno;
  RemoveRecordedTemporaries();
  if (g_openLine.load()) {
    const ssize_t ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
  // The signal is blocked while its handler runs, so the raise below takes effect on return, with
  // the default action already in place.
  errno = saved;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

// Once per process, and only over the default action.
void InstallSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : kSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      for (const int other : kSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal, &action, nullptr);
    }
  });
}

void RemoveRecordedTemporaries() {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == kLive) ::unlinkat(slot.dirfd, slot.name, slot.folder ? AT_REMOVEDIR : 0);
  }
}

int RecordTemporary(int dirfd, const char* name, bool folder) {
  if (std::strlen(name) >= PATH_MAX) return -1;
  InstallSignalCleanup();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    // Moving from Free to Filling in one step keeps two threads from taking the same slot.
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    g_slots[i].dirfd = dirfd;
    g_slots[i].folder = folder;
    std::strcpy(g_slots[i].name, name);
    g_slots[i].state.store(kLive);
    return i;
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(kFree);
}

void SetOpenLine(bool open) {
  if (open) InstallSignalCleanup();
  g_openLine.store(open);
}

SignalBlock::SignalBlock() {
  sigset_t block;
  sigemptyset(&block);
  for (const int signal : kSignals) sigaddset(&block, signal);
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

// Puts back the earlier mask instead of unblocking, so an inner SignalBlock does not end an outer
// one.
SignalBlock::~SignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
