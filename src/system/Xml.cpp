/*
 * Turns XML text into a pugixml tree and answers slash-separated path queries on it. Parsing loads
 * the text, then looks for faults that the reader accepts, and empties the tree when either step
 * fails, so that queries on a failed document find nothing. A query splits its path into names and
 * goes down one level of children per name. The elements handed out are bare pointers into the
 * tree, so the document must outlive them.
 */
#include "system/Xml.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include <pugixml.hpp>

namespace wr {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The parts are views into path, which must outlive them. An empty path gives one empty part
// rather than none, so walk matches nothing instead of selecting its starting node; "a/" likewise
// ends in an empty part.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    size_t slash = path.find('/', from);
    parts.push_back(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return parts;
}

// Visits, in document order, the elements that the names lead to from `from`; stops
// when visit returns false. An empty name matches nothing, so "a//b" selects nothing.
bool walk(pugi::xml_node from, const std::vector<std::string_view>& names, size_t depth,
          const std::function<bool(pugi::xml_node)>& visit) {
  // The answer of visit passes up through each level, so one false ends the whole walk. Recursion
  // goes as deep as the path has names, however deep the document is.
  if (depth == names.size()) return visit(from);
  for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && !names[depth].empty() && names[depth] == c.name())
      if (!walk(c, names, depth + 1, visit)) return false;
  return true;
}

std::vector<pugi::xml_node> nodesOn(pugi::xml_node from, std::string_view path) {
  std::vector<pugi::xml_node> out;
  if (from)
    walk(from, splitPath(path), 0, [&](pugi::xml_node n) {
      out.push_back(n);
      return true;
    });
  return out;
}

// The visitor stops the walk at its first match. Without one, found stays a null node, which
// becomes an XmlElement that tests false.
pugi::xml_node firstOn(pugi::xml_node from, std::string_view path) {
  pugi::xml_node found;
  if (from)
    walk(from, splitPath(path), 0, [&](pugi::xml_node n) {
      found = n;
      return false;
    });
  return found;
}

// The next node in document order below `top`, without recursion: feeds may nest deeply.
pugi::xml_node nextBelow(pugi::xml_node n, pugi::xml_node top) {
  if (n.first_child()) return n.first_child();
  // Climbing ends at top before its siblings are tried, so the walk stays inside it: with b and c
  // inside top a, b leads to c, and c climbs to a and ends there.
  while (n && n != top) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return {};
}

// The offset counts bytes from 0, line and column count from 1. For "ab\ncd" and offset 4, one
// newline lies before it, so the line is 2; that line starts at 3, so the column is 1 + 4 - 3 = 2,
// the d.
std::string at(std::string_view text, ptrdiff_t offset) {
  offset = std::clamp<ptrdiff_t>(offset, 0, ptrdiff_t(text.size()));
  auto before = text.substr(0, size_t(offset));
  size_t line = 1 + size_t(std::count(before.begin(), before.end(), '\n'));
  size_t lineStart = before.rfind('\n');
  size_t column = 1 + size_t(offset) - (lineStart == std::string_view::npos ? 0 : lineStart + 1);
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// What the reader lets through but XML does not: text beside the root element, several
// roots, and an attribute written twice (which "id" would then count?).
std::string wellFormedness(const pugi::xml_document& doc) {
  int roots = 0;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) ++roots;
    if (c.type() == pugi::node_cdata) return "text outside the root element";
    if (c.type() == pugi::node_pcdata && !std::all_of(c.value(), c.value() + std::strlen(c.value()), isSpace))
      return "text outside the root element";
  }
  if (roots == 0) return "no root element";
  if (roots > 1) return "more than one root element";
  std::vector<std::string_view> names;
  for (pugi::xml_node n = doc.first_child(); n; n = nextBelow(n, doc)) {
    if (n.type() != pugi::node_element || !n.first_attribute() || !n.first_attribute().next_attribute()) continue;
    names.clear();
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
    // Sorting puts equal names side by side, so one pass finds them: id, name, id becomes id, id,
    // name.
    std::sort(names.begin(), names.end());
    auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
      return "element <" + std::string(n.name()) + "> has the attribute \"" + std::string(*twice) + "\" twice";
  }
  return {};
}

}  // namespace

// ---- elements

std::string XmlElement::name() const { return pugi::xml_node(node_).name(); }

std::string XmlElement::innerText() const {
  std::string text;
  pugi::xml_node top(node_);
  for (pugi::xml_node n = top.first_child(); n; n = nextBelow(n, top))
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
  return text;
}

std::optional<std::string> XmlElement::attribute(std::string_view name) const {
  pugi::xml_attribute a = pugi::xml_node(node_).attribute(std::string(name).c_str());
  if (!a) return std::nullopt;
  return std::string(a.value());
}

std::vector<XmlElement> XmlElement::selectAll(std::string_view path) const {
  std::vector<XmlElement> out;
  for (pugi::xml_node n : nodesOn(pugi::xml_node(node_), path)) out.push_back(XmlElement(n.internal_object()));
  return out;
}

XmlElement XmlElement::selectFirst(std::string_view path) const {
  return XmlElement(firstOn(pugi::xml_node(node_), path).internal_object());
}

// ---- documents

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
// Defaulted here and not in the header, where pugi::xml_document is only declared: deleting it
// through the unique_ptr needs the full type.
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::parse(std::string_view text) {
  XmlDocument d;
  // Whitespace text is kept because inner text is never trimmed; fragment mode keeps
  // stray text beside the root so that it can be refused below.
  unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;
  pugi::xml_parse_result r = d.doc_->load_buffer(text.data(), text.size(), options);
  if (!r) {
    d.error_ = at(text, r.offset) + r.description();
  } else if (std::string what = wellFormedness(*d.doc_); !what.empty()) {
    d.error_ = what;
  }
  // A failed load can leave the part read before the fault in the tree, and nothing may be
  // selected from that.
  if (!d.ok()) d.doc_->reset();
  return d;
}

XmlElement XmlDocument::root() const { return XmlElement(doc_->document_element().internal_object()); }

std::vector<XmlElement> XmlDocument::selectAll(std::string_view path) const {
  std::vector<XmlElement> out;
  for (pugi::xml_node n : nodesOn(*doc_, path)) out.push_back(XmlElement(n.internal_object()));
  return out;
}

XmlElement XmlDocument::selectFirst(std::string_view path) const {
  return XmlElement(firstOn(*doc_, path).internal_object());
}

// ---- numbers

std::optional<int16_t> parseInt16(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // At most 32768 is carried into each step, so value never passes 327689 and cannot overflow.
    // 32768 itself must get through the loop because "-32768" is in range; without the minus it is
    // refused after the loop.
    value = value * 10 + (c - '0');
    if (value > 32768) return std::nullopt;  // leading zeros may be many; digits past the range never
  }
  if (negative) value = -value;
  if (value > 32767) return std::nullopt;
  return int16_t(value);
}

}  // namespace wr
