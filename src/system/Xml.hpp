#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace wr {

// An element of an XmlDocument; valid while its document lives. A default one is empty
// (tests false): what selectFirst returns when nothing matches.
class XmlElement {
public:
  XmlElement() = default;
  explicit operator bool() const { return node_ != nullptr; }
  std::string name() const;
  // All text inside, the descendants' included, in document order, markup removed, untrimmed.
  std::string innerText() const;
  std::optional<std::string> attribute(std::string_view name) const;
  // Elements on a path of child names below this one ("promoText", "a/b"), in document order.
  std::vector<XmlElement> selectAll(std::string_view path) const;
  XmlElement selectFirst(std::string_view path) const;

private:
  friend class XmlDocument;
  explicit XmlElement(pugi::xml_node_struct* n) : node_(n) {}
  pugi::xml_node_struct* node_ = nullptr;
};

// A parsed XML text. Malformed text gives a document that is not ok(), with a message.
class XmlDocument {
public:
  static XmlDocument parse(std::string_view text);
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  ~XmlDocument();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }  // "line L, column C: what is wrong"
  XmlElement root() const;
  // Paths start at the document: "games/game" is every "game" in the root element "games".
  std::vector<XmlElement> selectAll(std::string_view path) const;
  XmlElement selectFirst(std::string_view path) const;

private:
  XmlDocument();
  std::unique_ptr<pugi::xml_document> doc_;
  std::string error_;
};

// A 16-bit signed integer in decimal with an optional sign and white space around it:
// " +02 " is 2; "40000", "two", "2.0" and "" are none.
std::optional<int16_t> parseInt16(std::string_view text);

}  // namespace wr
