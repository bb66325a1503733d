#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace wr {

// The command line's help in CLI11's own layout, each option's lines built in one string: the
// stock formatter streams every character of a description on its own, which was a third of
// what printing --help cost.
class HelpFormatter : public CLI::Formatter {
public:
  std::string make_option(const CLI::Option* opt, bool positional) const override {
    const size_t width = get_column_width();
    std::string out = "  " + make_option_name(opt, positional) + make_option_opts(opt);
    const bool wide = out.size() >= width;  // the description starts on a line of its own
    if (!wide) out.append(width - out.size(), ' ');
    const std::string description = make_option_desc(opt);
    if (!description.empty()) {
      if (wide) out.append("\n").append(width, ' ');
      for (char c : description) {
        out += c;
        if (c == '\n') out.append(width, ' ');
      }
    }
    return out += '\n';
  }
};

}  // namespace wr
