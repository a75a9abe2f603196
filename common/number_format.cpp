/*
 * Turns numbers and texts into strings by a small printf of its own. PrintfFormat walks the
 * format, copies plain characters and hands each '%' to ParseConversion, which gathers flags,
 * width and precision into a Conversion. Convert then picks Integer, Real or plain text by the
 * conversion letter and the argument's kind, and what it prints goes through Pad for sign and
 * width. FormatFixed, FormatGeneral and FormatRoundTrip enter by that same path through Sprintf,
 * while the shortest and grouped forms bypass it.
 */
#include "common/number_format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Large enough for "%.*f" of DBL_MAX at the precisions the programs use.
constexpr std::size_t kBuffer = 400;

// A result that does not fit the buffer gives an empty text, not a cut one. The longest double has
// 309 digits before the point, so with its sign and point up to 89 decimals always fit in fixed
// form.
std::string ToChars(double value, std::chars_format format, int precision) {
  char buffer[kBuffer];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

struct Conversion {
  bool left = false, plus = false, space = false, zero = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: reals then take 6 decimals and integers
  // skip the digit filling.
  int precision = -1;
  char conversion = 0;
};

// Sign, padding and width as printf applies them to a converted body.
std::string Pad(const Conversion& c, std::string body, bool numeric) {
  // The sign is split off so that zeros can go between it and the digits: -3.5 in width 8 with the
  // zero flag has a fill of 4 and gives "-00003.5".
  std::string sign;
  if (numeric) {
    if (!body.empty() && body.front() == '-') {
      sign = "-";
      body.erase(0, 1);
    } else if (c.plus) {
      sign = "+";
    } else if (c.space) {
      sign = " ";
    }
  }
  const std::size_t length = sign.size() + body.size();
  const std::size_t width = c.width > 0 ? static_cast<std::size_t>(c.width) : 0;
  if (length >= width) return sign + body;
  const std::size_t fill = width - length;
  // Tested before the zero flag, so '-' wins when both are given.
  if (c.left) return sign + body + std::string(fill, ' ');
  const bool finite = body.find_first_of("ni") == std::string::npos;  // not "inf" or "nan"
  if (c.zero && numeric && finite) return sign + std::string(fill, '0') + body;
  return std::string(fill, ' ') + sign + body;
}

std::string Integer(const Conversion& c, long long value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string body(buffer, end);
  if (c.precision >= 0) {
    // A precision is the least number of digits; zero with precision 0 is empty.
    const bool negative = value < 0;
    // Works on the text instead of negating the value, which would overflow for the smallest long
    // long.
    std::string digits = negative ? body.substr(1) : body;
    if (c.precision == 0 && value == 0) digits.clear();
    if (digits.size() < static_cast<std::size_t>(c.precision))
      digits.insert(0, static_cast<std::size_t>(c.precision) - digits.size(), '0');
    body = (negative ? "-" : "") + digits;
    Conversion unpadded = c;
    // As in printf, a precision switches the zero flag off: "%08.5d" of -42 makes "-00042" and
    // pads it with two spaces.
    unpadded.zero = false;
    return Pad(unpadded, body, true);
  }
  return Pad(c, body, true);
}

std::string Real(const Conversion& c, double value) {
  const int precision = c.precision < 0 ? 6 : c.precision;
  std::string body;
  if (std::isnan(value)) {
    // The sign bit is read because a comparison with 0 is false for every NaN.
    body = std::signbit(value) ? "-nan" : "nan";
  } else if (std::isinf(value)) {
    body = value < 0 ? "-inf" : "inf";
  } else {
    switch (c.conversion) {
      case 'f':
      case 'F':
        body = ToChars(value, std::chars_format::fixed, precision);
        break;
      case 'e':
      case 'E':
        body = ToChars(value, std::chars_format::scientific, precision);
        break;
      default:
        body = ToChars(value, std::chars_format::general, precision);
    }
  }
  if (c.conversion == 'E' || c.conversion == 'G' || c.conversion == 'F') {
    for (char& c : body)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return Pad(c, body, true);
}

}  // namespace

std::string FormatFixed(double value, int precision) { return Sprintf("%.*f", precision, value); }

std::string FormatGeneral(double value, int precision) { return Sprintf("%.*g", precision, value); }

std::string FormatRoundTrip(double value) { return FormatGeneral(value, 17); }

std::string FormatGrouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one at i = 1 (6 left)
    // and i = 4 (3 left). The test on i keeps 123456 from starting with one.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string FormatShortest(double value) {
  std::string out;
  AppendShortest(out, value);
  return out;
}

void AppendShortest(std::string& out, double value) {
  // The shortest form of a double takes at most 24 characters, so the result needs no error check.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

namespace {

// Reads a conversion's flags, width, precision and length after its '%',
// taking '*' values from `take`; leaves `i` on the conversion letter.
template <typename Take>
Conversion ParseConversion(std::string_view format, std::size_t& i, Take&& take) {
  Conversion conv;
  for (; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '-')
      conv.left = true;
    else if (c == '+')
      conv.plus = true;
    else if (c == ' ')
      conv.space = true;
    else if (c == '0')
      conv.zero = true;
    else
      break;
  }
  // A '*' uses up an argument even when it is not an integer, and then counts as 0.
  const auto starValue = [&take]() {
    const FormatArg* a = take();
    return a != nullptr && a->kind() == FormatArg::Kind::Integer ? static_cast<int>(a->integer()) : 0;
  };
  if (i < format.size() && format[i] == '*') {
    conv.width = starValue();
    // A negative width from '*' means left-aligned in its absolute value.
    if (conv.width < 0) {
      conv.left = true;
      conv.width = -conv.width;
    }
    ++i;
  }
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
    conv.width = conv.width * 10 + (format[i] - '0');
  if (i < format.size() && format[i] == '.') {
    ++i;
    // A point with no digits after it means precision 0.
    conv.precision = 0;
    if (i < format.size() && format[i] == '*') {
      conv.precision = starValue();
      if (conv.precision < 0) conv.precision = -1;
      ++i;
    }
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      conv.precision = conv.precision * 10 + (format[i] - '0');
  }
  while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
  return conv;
}

// One argument as its conversion shows it; "" when the kinds do not match.
std::string Convert(const Conversion& conv, const FormatArg& a) {
  switch (conv.conversion) {
    case 'd':
    case 'i':
    case 'u':
      return a.kind() == FormatArg::Kind::Integer ? Integer(conv, a.integer()) : std::string();
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (a.kind() == FormatArg::Kind::Real) return Real(conv, a.real());
      if (a.kind() == FormatArg::Kind::Integer) return Real(conv, static_cast<double>(a.integer()));
      return std::string();
    case 's':
      if (a.kind() == FormatArg::Kind::Text) {
        std::string_view text = a.text();
        if (conv.precision >= 0 && text.size() > static_cast<std::size_t>(conv.precision))
          text = text.substr(0, static_cast<std::size_t>(conv.precision));
        // Not numeric, so a text's leading '-' stays part of it and the zero flag pads with
        // spaces.
        return Pad(conv, std::string(text), false);
      }
      return std::string();
    default:
      return std::string();
  }
}

}  // namespace

std::string PrintfFormat(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  const FormatArg* next = args.begin();
  const auto take = [&]() -> const FormatArg* { return next != args.end() ? next++ : nullptr; };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (++i >= format.size()) break;
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    // The '*' arguments are taken before the value: "%*.*f" with 8, 2 and 3.14159 gives "3.14"
    // after four spaces.
    Conversion conv = ParseConversion(format, i, take);
    if (i >= format.size()) break;
    conv.conversion = format[i];
    // Taken even for an unknown letter, so later conversions keep their own arguments.
    const FormatArg* a = take();
    if (a != nullptr) out += Convert(conv, *a);
  }
  return out;
}
