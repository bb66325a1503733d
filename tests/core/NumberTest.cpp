/*
 * Holds the number writing and parsing of core/Number.hpp to the behaviour of std::to_chars and
 * std::from_chars. Writing is compared text for text with the standard library, over a table of
 * awkward values and then over random ones, at both double and float width. Parsing puts a table
 * of accepted and refused texts through both parsers, which must agree on each.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/Number.hpp"

namespace wr {
namespace {

// T picks the to_chars overload and so the precision: a float 0.1 gives "0.1", while the same
// value widened to double would spell out the float's rounding error. to_chars writes no
// terminating zero, so the string is cut at the end pointer it returns.
template <class T>
std::string byStandard(T v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The browser build writes numbers through printf: every log line must read the same as
// the native build's, so the portable way is held to the standard library's text.
TEST(NumberTest, PrintfWaysWriteWhatToCharsWrites) {
  const double table[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.1,
                          0.2,
                          1.0 / 3,
                          8.0,
                          7.983333,
                          1000,
                          123456,
                          1e15,
                          1e16,
                          1e20,
                          1.5e21,
                          0.001,
                          0.0001,
                          1e-5,
                          1.25e-7,
                          5e-324,
                          2.2250738585072014e-308,
                          std::numeric_limits<double>::max(),
                          12345.678,
                          100.5,
                          0.5,
                          2.5e-3,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (double d : table) {
    EXPECT_EQ(detail::numberTextByPrintf(d, false), byStandard(d)) << d;
    float f = float(d);
    EXPECT_EQ(detail::numberTextByPrintf(f, true), byStandard(f)) << f;
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double scale = std::pow(10.0, std::uniform_int_distribution<int>(-12, 22)(rng));
    double d = std::uniform_real_distribution<double>(-1, 1)(rng) * scale;
    ASSERT_EQ(detail::numberTextByPrintf(d, false), byStandard(d)) << d;
    float f = float(d);
    ASSERT_EQ(detail::numberTextByPrintf(f, true), byStandard(f)) << f;
    // A countdown's frame-by-frame values: the floats a game actually logs.
    float t = 8.0f - float(i) * (1.0f / 60);
    // i = 0 gives 8, i = 480 lands at or near 0, and the last i reaches about -325.3, so the
    // change of sign is covered too.
    ASSERT_EQ(detail::numberTextByPrintf(t, true), byStandard(t)) << t;
  }
}

TEST(NumberTest, ParsingAcceptsWhatFromCharsAccepts) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // strtod by itself skips leading spaces, takes a plus sign, reads 0x10 as 16 and turns 1e400
  // into infinity, so parseNumberByStrtod has to refuse these itself. "1e" and "1.5s" begin with a
  // valid number and are refused for the text left over.
  const Case cases[] = {{"1", 1},
                        {"-2.5", -2.5},
                        {"0.1", 0.1},
                        {"1e3", 1000},
                        {"1E-2", 0.01},
                        {".5", 0.5},
                        {"5.", 5},
                        {"", std::nullopt},
                        {"+1", std::nullopt},
                        {" 1", std::nullopt},
                        {"1 ", std::nullopt},
                        {"0x10", std::nullopt},
                        {"1e", std::nullopt},
                        {"abc", std::nullopt},
                        {"1.5s", std::nullopt},
                        {"-", std::nullopt},
                        {"1e400", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(detail::parseNumberByStrtod(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace wr
