// What an interrupted process leaves tidy: the temporary file of a write in
// progress is removed and an open progress line on the terminal is ended,
// then the signal takes its default course, so the exit status still shows
// it. Covers SIGINT, SIGTERM and SIGHUP where their action is the default;
// a signal the process ignores or handles itself is left alone.
#pragma once

#include <signal.h>

// Installs the handlers; a program calls this before it makes any temporary
// thing, so that none is made before a signal could remove it.
void InstallSignalCleanup();

// Records a temporary file (a name inside the folder open as `dirfd`, or a
// path from the working folder with AT_FDCWD), or
// with `folder` an empty temporary folder, to be removed when a signal ends
// the process. Returns a slot for Forget, or -1
// when every slot is taken (the file then goes unrecorded). Only the record
// is made here; the caller blocks the signals around creating the file and
// recording it (SignalBlock), so no signal falls between the two.
int RecordTemporary(int dirfd, const char* name, bool folder = false);
void ForgetTemporary(int slot);
// Removes every recorded temporary now, for a process about to end without
// unwinding (async-signal-safe).
void RemoveRecordedTemporaries();

// A line on standard error without its end yet (a progress figure); a
// signal ends it before the process goes.
void SetOpenLine(bool open);

// Holds SIGINT, SIGTERM and SIGHUP off this thread for its lifetime.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};
