#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Registry.hpp"

namespace wr {

// Text that many objects hold alike (a field's "Tile" names, "Untagged", its renderers' "tile"
// mesh): one counted copy of each, so an object holds a pointer instead of a string. Main thread only, as objects are.
class SharedName {
public:
  explicit SharedName(std::string_view text);
  SharedName(const SharedName& o) noexcept : id_(o.id_) { ++rep().refs; }
  SharedName& operator=(SharedName o) noexcept {
    std::swap(id_, o.id_);
    return *this;
  }
  ~SharedName();
  const std::string& str() const { return rep().text; }
  operator const std::string&() const { return rep().text; }
  bool operator==(std::string_view s) const { return rep().text == s; }
  bool operator==(const SharedName& o) const { return id_ == o.id_; }

private:
  struct Rep {
    std::string text;
    size_t refs;
  };
  // A number in a table of the texts instead of a pointer: an object holds two names, and a
  // field of a million tiles pays each byte of them a million times.
  Rep& rep() const { return *(*reps_)[id_]; }
  static std::vector<Rep*>* reps_;  // never freed: objects may still die while the process exits
  uint32_t id_;
};

template <>
struct FieldTraits<SharedName> {
  static constexpr const char* expects = "a string";
  static bool load(SharedName& v, const Json& j, LoadContext&) {
    if (!j.is_string()) return false;
    v = SharedName(j.get_ref<const std::string&>());
    return true;
  }
  static void text(const SharedName& v, std::string& out) { out += v.str(); }
};

}  // namespace wr
