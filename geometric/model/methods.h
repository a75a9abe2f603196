// The sampling methods by the index the dialogs' radio groups and the records
// carry; any other value is the inverse-function search.
#pragma once

enum DunmereMethod : int { kMethodBernoulli = 0, kMethodExp = 1, kMethodInvF = 2 };
