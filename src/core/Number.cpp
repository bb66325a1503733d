/*
 * Converts numbers to their shortest round-trip text and back. Where the standard library has
 * floating-point to_chars and from_chars, those do the work; otherwise the printf and strtod
 * versions in detail stand in for them.
 */
#include "core/Number.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace wr {

namespace detail {

std::string numberTextByPrintf(double v, bool isFloat) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The fewest significant digits that read back as the same value.
  char sci[64];
  // 9 significant digits are enough to tell any two floats apart, and 17 any two doubles, so the
  // loop ends with a text that reads back exactly.
  int maxDigits = isFloat ? 9 : 17;
  for (int p = 1; p <= maxDigits; ++p) {
    std::snprintf(sci, sizeof sci, "%.*e", p - 1, v);
    // A float is read back as a float: 0.1f widened to double is not 0.1, but strtof of "1e-01"
    // gives it back with one digit.
    double back = isFloat ? double(std::strtof(sci, nullptr)) : std::strtod(sci, nullptr);
    if (back == v) break;
  }
  // sci is "-d.ddde+XX": its digits and exponent also give the fixed form; the shorter wins.
  std::string s = sci;
  std::string sign = s[0] == '-' ? "-" : "";
  size_t e = s.find('e');
  std::string digits;
  for (size_t i = sign.size(); i < e; ++i)
    if (s[i] != '.') digits += s[i];
  int exp = std::atoi(s.c_str() + e + 1);
  int n = int(digits.size());
  std::string fixed;
  char whole[400];
  if (exp >= n - 1) {
    // A whole number is written with all its exact digits, not padded with zeros.
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
    fixed = whole;
  } else if (exp >= 0) {
    // 1.5 is "1.5e+00": digits "15" and exponent 0 put the point after the first digit.
    fixed = digits.substr(0, size_t(exp + 1)) + "." + digits.substr(size_t(exp + 1));
  } else {
    // 0.001 has exponent -3, so two zeros follow the point.
    fixed = "0." + std::string(size_t(-exp - 1), '0') + digits;
  }
  fixed = sign + fixed;
  // A tie goes to the fixed form: "0.001" beats "1e-03", while 0.0001 stays "1e-04".
  return fixed.size() <= s.size() ? fixed : s;
}

std::optional<double> parseNumberByStrtod(std::string_view s) {
  // strtod would skip leading spaces and accept a plus sign or hexadecimal, so these are turned
  // away first.
  if (s.empty() || s[0] == '+' || s.find_first_of(" \t\n\r\f\vxX") != std::string_view::npos) return std::nullopt;
  std::string text(s);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return v;
}

}  // namespace detail

namespace {
template <class T>
void append(std::string& out, T v) {
#if defined(__cpp_lib_to_chars)
  char buf[64];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
#else
  out += detail::numberTextByPrintf(double(v), sizeof(T) == sizeof(float));
#endif
}
}  // namespace

void appendNumber(std::string& out, double v) { append(out, v); }
void appendNumber(std::string& out, float v) { append(out, v); }

std::string numberText(double v) {
  std::string s;
  appendNumber(s, v);
  return s;
}

std::string numberText(float v) {
  std::string s;
  appendNumber(s, v);
  return s;
}

std::optional<double> parseNumber(std::string_view s) {
#if defined(__cpp_lib_to_chars)
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so "12a" succeeds with ptr short of the
  // end.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
#else
  return detail::parseNumberByStrtod(s);
#endif
}

}  // namespace wr
