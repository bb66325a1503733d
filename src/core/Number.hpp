#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace wr {

// The shortest decimal text that reads back as the same value, written the way
// std::to_chars(first, last, v) writes it ("0.1", "1e-05", "1e+20"). Some standard
// libraries lack the floating-point overloads; this is the one place that knows.
void appendNumber(std::string& out, double v);
void appendNumber(std::string& out, float v);
std::string numberText(double v);
std::string numberText(float v);

// The whole of s read as a decimal number, by std::from_chars's rules (no spaces, no '+',
// no hexadecimal); nothing if s is anything else or out of range.
std::optional<double> parseNumber(std::string_view s);

namespace detail {
// The portable ways, used where the standard library lacks them (and checked against it).
std::string numberTextByPrintf(double v, bool isFloat);
std::optional<double> parseNumberByStrtod(std::string_view s);
}  // namespace detail

}  // namespace wr
