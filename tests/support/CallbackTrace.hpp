#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wr {

// The engine tests' probe components record each callback as "label:callback", in order, and
// then run what the test asked to happen right after that entry.
using CallbackActions = std::map<std::string, std::function<void()>>;

inline void noteCallback(std::vector<std::string>& trace, const CallbackActions& actions, const std::string& label,
                         const char* callback) {
  std::string key = label + ":" + callback;
  trace.push_back(key);
  if (auto it = actions.find(key); it != actions.end()) it->second();
}

}  // namespace wr
