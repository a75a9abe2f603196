// Threads kept for the experiments, so that a run split into many short
// parallel steps does not start threads for each of them.
#pragma once

#include <functional>

// Runs body(worker) for worker = 0 .. workers - 1, each on its own thread
// (worker 0 on the calling thread), and returns when all have finished. An
// exception thrown by a worker is thrown again here. Calls from different
// threads take turns.
void RunWorkers(int workers, const std::function<void(int)>& body);
