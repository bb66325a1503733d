#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wr {

using LogFn = std::function<void(const std::string&)>;

// Hands web and app-store links to the desktop. Links come from promo data the game
// does not fully control, so only a few schemes pass and nothing goes through a shell.
class UrlHandOff {
public:
  // Record is for headless runs and tests: accepted links are logged and kept, never opened.
  enum class Mode { Record, Open };
  UrlHandOff(Mode mode, LogFn log);
  bool open(std::string_view url);  // true if the link was accepted
  const std::vector<std::string>& opened() const { return opened_; }
  static bool allowed(std::string_view url);

private:
  void launch(const std::string& url);
  void say(const std::string& line) const;

  Mode mode_;
  LogFn log_;
  std::vector<std::string> opened_;
};

}  // namespace wr
