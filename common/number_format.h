// Numbers as text without the C locale: every conversion goes through
// <charconv>, so the decimal separator is a point whatever the user's locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// "%.*f".
std::string FormatFixed(double value, int precision);
// "%.*g".
std::string FormatGeneral(double value, int precision);
// "%.17g": reads back to the same bits.
std::string FormatRoundTrip(double value);
// The shortest text that reads back to the same bits.
std::string FormatShortest(double value);
// The same digits added to `out`, for a long run of numbers.
void AppendShortest(std::string& out, double value);
// Decimal digits in groups of three: "1,073,741,824".
std::string FormatGrouped(std::uint64_t value);

// One argument of PrintfFormat: an integer, a double or a text.
class FormatArg {
 public:
  FormatArg(int v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(unsigned v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(long v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(long long v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::Integer), integer_(static_cast<long long>(v)) {}
  FormatArg(double v) : kind_(Kind::Real), real_(v) {}
  FormatArg(const char* v) : kind_(Kind::Text), text_(v) {}
  FormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}

  enum class Kind { Integer, Real, Text };
  Kind kind() const { return kind_; }
  long long integer() const { return integer_; }
  double real() const { return real_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  long long integer_ = 0;
  double real_ = 0.0;
  std::string_view text_;
};

// The printf conversions the programs' texts use, with printf's results in
// the C locale: %d %i %u %f %F %e %E %g %G %s %%, the flags - + space 0, a
// width and a precision; a length modifier (l, ll, h) is accepted and
// ignored. An integer given to %f is converted; a conversion without an
// argument, or of the wrong kind, prints nothing.
std::string PrintfFormat(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return PrintfFormat(format, {FormatArg(args)...});
}
