// Lenient "%d" / "%lf" field scanning and range checks through DataExchange.
// ScanInt is compared with strtol (saturated to the int range) and ScanDouble
// with strtod on the decimal prefix it accepts; then a pass of one to four
// fields must show exactly the message, focus and members a dialog would.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace {

[[noreturn]] void Mismatch(const char* what, const std::string& text) {
  std::fprintf(stderr, "mismatch: %s for text \"", what);
  for (unsigned char c : text) std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

// "%d" as the C library reads it: strtol in base 10, saturated to int.
std::optional<int> ReferenceInt(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (end == s) return std::nullopt;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// "%lf" restricted to decimal numbers: strtod, except that the hexadecimal,
// infinity and NaN forms it also knows read as their leading "0" or nothing.
std::optional<double> ReferenceDouble(const std::string& text) {
  const char* s = text.c_str();
  const char* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  std::string prefix;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
    prefix.assign(p, static_cast<std::size_t>(q + 1 - p));
  } else if (*q == 'i' || *q == 'I' || *q == 'n' || *q == 'N') {
    return std::nullopt;
  } else {
    char* end = nullptr;
    std::strtod(s, &end);
    if (end == s) return std::nullopt;
    prefix.assign(s, static_cast<std::size_t>(end - s));
  }
  return std::strtod(prefix.c_str(), nullptr);
}

// A window's number field: a comma where strtod would stop at the end of the
// integer digits is read as the decimal point.
std::optional<double> ReferenceNumberField(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) != nullptr && text[i] != '\0') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i >= text.size() || text[i] != ',') return ReferenceDouble(text);
  std::string withPoint = text;
  withPoint[i] = '.';
  return ReferenceDouble(withPoint);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Fields : public Controls {
 public:
  std::string Text(int id) const override {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(int id, const std::string& text) override {
    texts[id] = text;
    ++writes;
  }
  bool Checked(int id) const override { return checks.count(id) != 0 && checks.at(id); }
  void SetChecked(int id, bool checked) override { checks[id] = checked; }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void FocusAndSelectAll(int id) override { focus.push_back(id); }

  std::map<int, std::string> texts;
  std::map<int, bool> checks;
  std::vector<std::string> warnings;
  std::vector<int> focus;
  int writes = 0;
};

void CheckScanning(const std::string& text) {
  const std::optional<int> i = ScanInt(text);
  const std::optional<int> ri = ReferenceInt(text);
  if (i.has_value() != ri.has_value() || (i && *i != *ri)) Mismatch("ScanInt", text);
  const std::optional<double> d = ScanDouble(text);
  const std::optional<double> rd = ReferenceDouble(text);
  if (d.has_value() != rd.has_value() || (d && !SameBits(*d, *rd))) Mismatch("ScanDouble", text);
  const std::optional<double> n = ScanNumberField(text);
  const std::optional<double> rn = ReferenceNumberField(text);
  if (n.has_value() != rn.has_value() || (n && !SameBits(*n, *rn))) Mismatch("ScanNumberField", text);
}

// Members to controls and back again give the same member (ints) or the
// same text (doubles, shown with 15 significant digits).
void CheckWriting(int i, double d) {
  Fields f;
  DataExchange out(f, false);
  out.Int(1, i);
  out.Double(2, d);
  if (f.writes != 2 || f.texts[1] != FormatInt(i) || f.texts[2] != FormatDouble(d))
    Mismatch("writing", f.texts[1]);
  out.Int(1, i);
  out.Double(2, d);
  if (f.writes != 2) Mismatch("rewriting an unchanged text", f.texts[1]);
  if (ScanInt(f.texts[1]) != i) Mismatch("int round trip", f.texts[1]);
  const std::optional<double> back = ScanDouble(f.texts[2]);
  if (!back || FormatDouble(*back) != f.texts[2]) Mismatch("double round trip", f.texts[2]);
}

struct Field {
  bool isDouble;
  std::string text;
  int lo, hi;
  double dlo, dhi;
};

// One reading pass over the fields in order, each read then range-checked.
void CheckReading(const std::vector<Field>& fields) {
  Fields f;
  std::vector<int> ints(fields.size(), -7);
  std::vector<double> doubles(fields.size(), -7.5);
  for (std::size_t k = 0; k < fields.size(); ++k) f.texts[100 + static_cast<int>(k)] = fields[k].text;
  DataExchange in(f, true);
  bool failed = false;
  try {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const int id = 100 + static_cast<int>(k);
      if (fields[k].isDouble) {
        in.Double(id, doubles[k]);
        in.MinMaxDouble(doubles[k], fields[k].dlo, fields[k].dhi);
      } else {
        in.Int(id, ints[k]);
        in.MinMaxInt(ints[k], fields[k].lo, fields[k].hi);
      }
    }
  } catch (const DataExchange::Refusal&) {
    failed = true;
  }

  // What the pass should have done, field by field.
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const Field& field = fields[k];
    const int id = 100 + static_cast<int>(k);
    std::optional<std::string> message;
    if (field.isDouble) {
      const std::optional<double> v = ReferenceNumberField(field.text);
      if (!v) {
        if (doubles[k] != -7.5) Mismatch("unread double member changed", field.text);
        message = std::string(kEnterNumber);
      } else {
        if (!SameBits(doubles[k], *v)) Mismatch("double member", field.text);
        if (*v < field.dlo || *v > field.dhi) message = DoubleRangeMessage(field.dlo, field.dhi);
      }
    } else {
      const std::optional<int> v = ReferenceInt(field.text);
      if (!v) {
        if (ints[k] != -7) Mismatch("unread int member changed", field.text);
        message = std::string(kEnterInteger);
      } else {
        if (ints[k] != *v) Mismatch("int member", field.text);
        if (*v < field.lo || *v > field.hi) message = IntRangeMessage(field.lo, field.hi);
      }
    }
    if (message) {
      if (!failed || f.warnings.size() != 1 || f.warnings[0] != *message) Mismatch("message", field.text);
      if (f.focus.size() != 1 || f.focus[0] != id) Mismatch("focus", field.text);
      for (std::size_t later = k + 1; later < fields.size(); ++later)
        if (ints[later] != -7 || doubles[later] != -7.5) Mismatch("a later member was read", field.text);
      return;
    }
  }
  if (failed || !f.warnings.empty() || !f.focus.empty())
    Mismatch("a pass without a fault failed", fields[0].text);
}

// Ranges the dialogs use, and now and then any range at all.
const int kIntBounds[][2] = {{10, 10000}, {100, 100000}, {1, 10000},   {5, 50},     {1000, 10000000},
                             {1, 50},     {0, 1},        {0, 1000000}, {0, 100000}, {INT_MIN, INT_MAX}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int count = in.ConsumeIntegralInRange(1, 4);
  std::vector<Field> fields;
  for (int k = 0; k < count && in.remaining_bytes() > 0; ++k) {
    Field field{};
    field.isDouble = in.ConsumeBool();
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      field.lo = in.ConsumeIntegral<int>();
      field.hi = in.ConsumeIntegral<int>();
      field.dlo = in.ConsumeFloatingPoint<double>();
      field.dhi = in.ConsumeFloatingPoint<double>();
    } else {
      const auto& b = kIntBounds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kIntBounds) - 1)];
      field.lo = b[0];
      field.hi = b[1];
      field.dlo = 0.0;
      field.dhi = 1.0;
    }
    field.text = in.ConsumeRandomLengthString(64);
    CheckScanning(field.text);
    fields.push_back(std::move(field));
  }
  if (!fields.empty()) CheckReading(fields);
  const int i = in.ConsumeIntegral<int>();
  const double d = in.ConsumeFloatingPoint<double>();
  // Above 1.79769313486231e308 the 15 digits shown round past the largest
  // double and read back as infinity; no member of any dialog gets near.
  if (std::fabs(d) <= 1.79769313486231e308) CheckWriting(i, d);
  return 0;
}
