#include "geometric/model/prepared_draw.h"

#include "geometric/model/draw.h"
#include "geometric/model/sample.h"

PreparedDraw::PreparedDraw(int method, double p) : method_(method), p_(p) {
  if (method == kMethodBernoulli) threshold_ = static_cast<std::uint32_t>(BernoulliThreshold(p));
}

void PreparedDraw::Fill(std::uint32_t& state, int* out, int count) const {
  DrawValues(method_, state, p_, count, [&out](int v) { *out++ = v; });
}

int PreparedDraw::Scan(BernoulliScan& scan, int maxValues, std::int64_t maxBlocks, int* out) const {
  return ScanBernoulli(scan, threshold_, maxValues, maxBlocks, out);
}
