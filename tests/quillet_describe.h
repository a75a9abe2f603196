// Quillet0.2b's document as text, every member with its exact digits, so
// that "nothing changed" is one comparison with a readable diff.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>

#include "power/document/quillet_doc.h"
#include "power/model/generator.h"
#include "power/model/stacks.h"

namespace quillet_describe {

inline std::string Num(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

inline std::string Describe(const BarSeries& s) {
  std::string out = std::to_string(s.count) + ":";
  for (int i = 0; i < s.count; ++i) {
    for (double v : {s.left[i], s.right[i], s.height[i]}) {
      out += ' ';
      out += Num(v);
    }
  }
  return out;
}

inline std::string Describe(const QuilletSettings& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "N %d N' %d nEmp %d nTh %d k %d k' %d speedCount %d alpha %s step %d method %d chopping %d",
                s.m_sampleSize, s.m_pvCycles, s.m_nEmp, s.m_nTh, s.m_intervals, s.m_pvIntervals,
                s.m_speedCount, Num(s.m_alpha).c_str(), s.m_speedStep, s.m_method, s.m_chopping);
  return text;
}

// Every member of the document but its confirmed settings (Describe(d.Settings())):
// the display, its settings, the results and the model, so "exactly as it
// was" is one comparison.
inline std::string Describe(const CQuillet02bDoc& d) {
  char head[512];
  std::snprintf(head, sizeof head,
                "%s mode %d df %d chi2 %s pValue %s rejectRate %s frame %s x %s | generator %p stacks %p",
                Describe(d.m_shown).c_str(), d.m_mode, d.m_df, Num(d.m_chi2).c_str(), Num(d.m_pValue).c_str(),
                Num(d.m_rejectRate).c_str(), Num(d.m_frame.xMax).c_str(), Num(d.m_frame.yMax).c_str(),
                static_cast<void*>(d.m_generator.get()), static_cast<void*>(d.m_stacks.get()));
  return std::string(head) + "\ntheory " + Describe(d.m_theory) + "\nsample " + Describe(d.m_sample) +
         "\npvDist " + Describe(d.m_pvDist) + "\nspeedMax " + Describe(d.m_speedMax) + "\nspeedInv " +
         Describe(d.m_speedInv) + "\nrefusal " + d.LastRefusal();
}

}  // namespace quillet_describe

using quillet_describe::Describe;
