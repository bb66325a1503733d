#include "app/HelpFormatter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wr {
namespace {

// Every shape of option the program has, and the ones its layout treats apart: a name wider
// than the column, a description of several lines, none at all, a default, needs and excludes.
void addEveryShape(CLI::App& app, size_t width, std::string& text, int& number, bool& flag) {
  app.add_flag("--flag", flag, "a flag");
  auto* f = app.add_flag("-q,--quiet", flag, "");
  app.add_option("--text", text, "a text with a default")->capture_default_str();
  app.add_option("--number", number, "a number in a range")->check(CLI::Range(1, 9))->needs(f);
  app.add_option("--a-very-long-option-name-indeed", text, "starts on a line of its own")->excludes("--number");
  app.add_option("--lines", text, "first line\nsecond line\n");
  app.add_option("--member", text, "one of two")->check(CLI::IsMember({"one", "two"}));
  // Indented by two, these fill the column exactly and all but its last place.
  app.add_flag("--" + std::string(width - 4, 'x'), flag, "fills the column");
  app.add_flag("--" + std::string(width - 5, 'y'), flag, "leaves one space");
}

TEST(HelpFormatterTest, HelpReadsAsCliElevensOwn) {
  for (size_t width : {30u, 12u, 60u}) {
    std::string text = "default";
    int number = 3;
    bool flag = false;
    CLI::App stock{"A program.\nIts second line."}, ours{"A program.\nIts second line."};
    ours.formatter(std::make_shared<HelpFormatter>());
    for (CLI::App* app : {&stock, &ours}) {
      addEveryShape(*app, width, text, number, flag);
      app->get_formatter()->column_width(width);
    }
    EXPECT_EQ(ours.help("prog"), stock.help("prog")) << "column " << width;
  }
}

}  // namespace
}  // namespace wr
