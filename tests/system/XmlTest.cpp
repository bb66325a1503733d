/*
 * Pins down how the XML reader behaves: parsing gives a document that is either ok and can be
 * searched, or failed with a message and nothing to select. The tests parse short texts, walk down
 * from the document or from an element by path, and compare attributes and inner text. parseInt16,
 * which reads the numbers in a feed, is checked for its range and accepted spellings. One test
 * reads sample feeds from the source tree and needs WR_SOURCE_DIR to point there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "system/Xml.hpp"

namespace wr {
namespace {

using ::testing::HasSubstr;

// Laid out to catch loose matching: the ids are not in order, game 99 sits one level too deep, a
// count follows other elements, and Link and link differ only in case.
const char* feed = R"(<?xml version="1.0"?>
<!-- a feed as the promotion server sends it -->
<games>
  <count id="1">ignored</count>
  <game id="2"><promoText>Mill</promoText><Link>first</Link><Link>second</Link></game>
  <extra><game id="99"/></extra>
  <count id=" 7 "/>
  <game id="1"><link>small l</link><promoText>Orchard</promoText></game>
</games>)";

std::vector<std::string> ids(const std::vector<XmlElement>& es) {
  std::vector<std::string> out;
  // A missing id keeps its place in the list as "(none)", so the number and order of the elements
  // still show.
  for (auto& e : es) out.push_back(e.attribute("id").value_or("(none)"));
  return out;
}

TEST(Xml, PathsSelectChildrenByNameInDocumentOrder) {
  auto doc = XmlDocument::parse(feed);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_THAT(ids(doc.selectAll("games/game")), ::testing::ElementsAre("2", "1"));
  EXPECT_THAT(ids(doc.selectAll("games/count")), ::testing::ElementsAre("1", " 7 "));
  EXPECT_THAT(ids(doc.selectAll("games/extra/game")), ::testing::ElementsAre("99"));
  EXPECT_EQ(doc.selectFirst("games/game").attribute("id"), "2");
  EXPECT_EQ(doc.root().name(), "games");
  // Nothing matches a path that skips a level, starts below the root or has an empty name.
  for (const char* path : {"game", "games/game/game", "Games/game", "games//game", "/games/game", "games/", ""}) {
    EXPECT_TRUE(doc.selectAll(path).empty()) << path;
    EXPECT_FALSE(doc.selectFirst(path)) << path;
  }

  // A path on the document begins with the name of the root; a path on an element begins with its
  // children.
  XmlElement mill = doc.selectFirst("games/game");
  EXPECT_EQ(mill.selectFirst("Link").innerText(), "first");
  EXPECT_EQ(mill.selectAll("Link").size(), 2u);
  XmlElement orchard = doc.selectAll("games/game")[1];
  EXPECT_FALSE(orchard.selectFirst("Link")) << "names are case-sensitive";
  EXPECT_EQ(orchard.selectFirst("promoText").innerText(), "Orchard");
  EXPECT_FALSE(orchard.attribute("ID"));
  EXPECT_FALSE(orchard.attribute("name"));
}

TEST(Xml, InnerTextJoinsAllTextBelowAndTrimsNothing) {
  // CDATA is taken as it stands while entities are decoded, so &#65; becomes A. Comments and
  // processing instructions leave no gap, which is why x and y join to "xy".
  const std::pair<const char*, const char*> cases[] = {
      {"<a>Harvest</a>", "Harvest"},
      {"<a>  spaced\n out  </a>", "  spaced\n out  "},
      {"<a> </a>", " "},
      {"<a>Mill <b>Valley</b>: <i>grind <u>it</u></i>!</a>", "Mill Valley: grind it!"},
      {"<a><b> </b><c>x</c> </a>", " x "},
      {"<a>1<![CDATA[<2>]]>3</a>", "1<2>3"},
      {"<a>&amp;&lt;&gt;&quot;&#65;</a>", "&<>\"A"},
      {"<a>x<!-- not text -->y<?pi not text?></a>", "xy"},
      {"<a/>", ""},
  };
  for (auto [text, inner] : cases) {
    auto doc = XmlDocument::parse(text);
    ASSERT_TRUE(doc.ok()) << text << ": " << doc.error();
    EXPECT_EQ(doc.root().innerText(), inner) << text;
  }
}

TEST(Xml, MalformedTextFailsWithAMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "no root element"},
      {"   \n ", "no root element"},
      {"<!-- only a comment -->", "no root element"},
      {"<games>", "line 1"},
      {"<games>\n  <game>\n</games>", "line 3"},
      {"<a></b>", "line 1"},
      {"<a x=1/>", "line 1"},
      {"<<a/>", "line 1"},
      {"<a/><b/>", "more than one root"},
      {"<a/>junk", "text outside the root"},
      {"junk<a/>", "text outside the root"},
      {"<a/><![CDATA[x]]>", "text outside the root"},
      {"<a id=\"1\" id=\"2\"/>", "\"id\" twice"},
      {"<a><b c=\"1\" d=\"2\" c=\"3\"/></a>", "\"c\" twice"},
  };
  for (auto [text, message] : cases) {
    auto doc = XmlDocument::parse(text);
    EXPECT_FALSE(doc.ok()) << text;
    EXPECT_THAT(doc.error(), HasSubstr(message)) << text;
    // A failed document may still be searched; it gives empty results, so callers need no check
    // before each query.
    EXPECT_TRUE(doc.selectAll("a").empty()) << text;
    EXPECT_FALSE(doc.root()) << text;
  }
}

TEST(Xml, DeepNestingNeitherFailsNorOverflows) {
  // Code that called itself once per level could run out of stack at this depth. That covers
  // parsing, innerText and the destruction of the document at the end of the test.
  constexpr int depth = 200'000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<n>";
  text += "core";
  for (int i = 0; i < depth; ++i) text += "</n>";
  auto doc = XmlDocument::parse(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc.root().innerText(), "core");
}

TEST(Xml, ElementsStayValidWhenTheDocumentMoves) {
  auto doc = XmlDocument::parse(feed);
  XmlElement game = doc.selectFirst("games/game");
  // The element was taken before the move, so it must refer to storage that moves along and not to
  // the document object itself.
  XmlDocument moved = std::move(doc);
  EXPECT_EQ(game.selectFirst("promoText").innerText(), "Mill");
  EXPECT_EQ(moved.selectAll("games/game").size(), 2u);
}

// The development feeds beside the promotion server: each game has a number and its three texts.
TEST(Xml, SampleFeedsListTheirGames) {
  for (const char* name : {"Int_Plim_Google.xml", "Int_Plim_Apple.xml"}) {
    // A file that cannot be opened leaves the text empty, and the check of ok() below then reports
    // it by name.
    std::ifstream in(std::string(WR_SOURCE_DIR) + "/tools/promo-sample/" + name);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = XmlDocument::parse(text.str());
    ASSERT_TRUE(doc.ok()) << name << ": " << doc.error();
    ASSERT_EQ(doc.selectAll("games/count").size(), 1u) << name;
    auto count = parseInt16(doc.selectFirst("games/count").attribute("id").value_or(""));
    auto games = doc.selectAll("games/game");
    // An absent or unreadable count is an empty optional, which equals no number, so it fails here
    // too.
    ASSERT_EQ(count, int16_t(games.size())) << name;
    for (auto& g : games) {
      EXPECT_TRUE(parseInt16(g.attribute("id").value_or(""))) << name;
      for (const char* child : {"promoText", "thumbURL", "Link"})
        EXPECT_TRUE(g.selectFirst(child)) << name << " " << child;
    }
  }
}

TEST(Xml, Int16ReadsSignedDecimalWithSpaceAround) {
  // Leading zeros do not count towards overflow, and values past either end are refused instead of
  // wrapped: 32767 is read, 32768 is not. A single sign is allowed and must touch the digits.
  const std::pair<const char*, std::optional<int16_t>> cases[] = {
      {"2", 2},
      {"02", 2},
      {"+2", 2},
      {" 2 ", 2},
      {"\t2\r\n", 2},
      {"-7", -7},
      {"0", 0},
      {"-0", 0},
      {"000000000000000000000042", 42},
      {"32767", 32767},
      {"-32768", -32768},
      {"40000", std::nullopt},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"two", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-2", std::nullopt},
      {"+ 2", std::nullopt},
      {"2 2", std::nullopt},
      {"2.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"2a", std::nullopt},
      {"\xef\xbc\x92", std::nullopt},  // a full-width two
  };
  for (auto [text, value] : cases) EXPECT_EQ(parseInt16(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace wr
