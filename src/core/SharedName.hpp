#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "core/Registry.hpp"

namespace wr {

// Text that many objects hold alike (a field's "Tile" names, "Untagged", its renderers' "tile"
// mesh): one counted copy of each, so an object holds a pointer instead of a string. Main thread only, as objects are.
class SharedName {
public:
  explicit SharedName(std::string_view text);
  SharedName(const SharedName& o) noexcept : rep_(o.rep_) { ++rep_->refs; }
  SharedName& operator=(SharedName o) noexcept {
    std::swap(rep_, o.rep_);
    return *this;
  }
  ~SharedName();
  const std::string& str() const { return rep_->text; }
  operator const std::string&() const { return rep_->text; }
  bool operator==(std::string_view s) const { return rep_->text == s; }
  bool operator==(const SharedName& o) const { return rep_ == o.rep_; }

private:
  struct Rep {
    std::string text;
    size_t refs;
  };
  Rep* rep_;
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
