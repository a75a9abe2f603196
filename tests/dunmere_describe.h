// Dunmere's records and document as text, every member with its exact digits,
// so that "nothing changed" is one comparison with a readable diff.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

#include "geometric/document/dunmere_doc.h"
#include "geometric/model/frequencies.h"
#include "geometric/model/repeats.h"

// The shortest text that reads back to the same double.
inline std::string Num(double v) {
  // The shortest form of a double takes at most 24 characters, so 32 always suffice. to_chars
  // writes no terminating zero; the end pointer it returns marks where the text stops.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Each number is followed by a space, the last one too: 1 and 2 give "[1 2 ]", no numbers give
// "[]". Tests compare with literal texts in this form.
inline std::string Nums(const double* v, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    s += Num(v[i]);
    s += ' ';
  }
  return s + "]";
}

inline std::string Describe(const Frequencies& f) {
  return "cells " + std::to_string(f.cells) + " n " + std::to_string(f.sampleSize) + " df " +
         std::to_string(f.df) + " obs " + Nums(f.observed.data(), f.observed.size()) + " exp " +
         Nums(f.expected.data(), f.expected.size()) + " p " + Num(f.p) + " pHyp " + Num(f.pHyp) + " chi2 " +
         Num(f.chi2) + " pValue " + Num(f.pValue);
}

// The method appears as its index, the same number the dialogs and the document use.
inline std::string Describe(const Repeats& r) {
  return "n " + std::to_string(r.sampleSize) + " repeats " + std::to_string(r.repeats) + " points " +
         std::to_string(r.points) + " method " + std::to_string(IndexOf(r.method)) + " curve " +
         Nums(r.curve.data(), r.curve.size()) + " p " + Num(r.p) + " pHyp " + Num(r.pHyp) + " alpha " +
         Num(r.alpha);
}

// Follows the three record pointers, which must be set. The time arrays carry no length of their
// own; 21 is their fixed size.
inline std::string Describe(const CDunmereDoc& d) {
  return "freq {" + Describe(*d.m_freq) + "}\nplev {" + Describe(*d.m_plev) + "}\npower {" +
         Describe(*d.m_power) + "}\nmode " + std::to_string(d.m_mode) + " method " +
         std::to_string(d.m_method) + " timeSize " + std::to_string(d.m_timeSize) + " from " +
         Num(d.m_pFrom) + " to " + Num(d.m_pTo) + " timeMax " + std::to_string(d.m_timeMax) + "\nB " +
         Nums(d.m_timeBernulli, 21) + "\nE " + Nums(d.m_timeExp, 21) + "\nI " + Nums(d.m_timeInvF, 21);
}
