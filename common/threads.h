// How many threads the experiments may use. All hardware threads unless set;
// 1 is the plain sequential path.
#pragma once

int ThreadCount();
void SetThreadCount(int threads);  // values below 1 restore the default
