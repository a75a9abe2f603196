// How a sample of the geometric distribution is drawn.
#pragma once

enum class DunmereMethod { kBernoulli = 0, kExp = 1, kInvF = 2 };

// The method of the index that the dialogs' radio groups, the experiment
// files and the command line carry: any other value is the inverse-function search.
constexpr DunmereMethod MethodOfIndex(int index) {
  if (index == 0) return DunmereMethod::kBernoulli;
  if (index == 1) return DunmereMethod::kExp;
  return DunmereMethod::kInvF;
}

// The index of a method, as the files and the dialogs carry it.
constexpr int IndexOf(DunmereMethod method) { return static_cast<int>(method); }
