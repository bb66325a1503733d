/*
 * Checks which links UrlHandOff lets through, what it logs about them and how it starts xdg-open.
 * One table of links drives both the static check and open(), so the two cannot disagree
 * unnoticed. Record mode covers the decisions and the log without starting a program; Open mode
 * runs with PATH pointing at a temporary folder, which is either empty or holds a small script in
 * place of the real opener. Since PATH belongs to the whole process, a guard object puts it back
 * when the test ends.
 */
#include "system/UrlHandOff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace wr {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct UrlCase {
  std::string url;
  bool accepted;
};

// Builds a link of exactly the given length, to test both sides of the limit: the start takes 20
// bytes, so 2048 adds 2028 letters. The length must be at least 20, or the unsigned subtraction
// wraps round.
std::string longUrl(size_t bytes) {
  std::string url = "https://example.com/";
  return url + std::string(bytes - url.size(), 'a');
}

const std::vector<UrlCase>& urlCases() {
  // Built once and returned by reference. The link with a zero byte needs its s suffix: as a plain
  // literal it would end at that byte and become an ordinary accepted link.
  static const std::vector<UrlCase> cases = {
      {"https://example.com", true},
      {"http://example.com/path?q=1&r=2#top", true},
      {"HTTPS://Example.COM/", true},
      {"market://details?id=com.wheatroad.game", true},
      {"itms-apps://apps.apple.com/app/id123456789", true},
      {"ITMS-APPSS://apps.apple.com/app/id1", true},
      {"https://\xe4\xbe\x8b\xe3\x81\x88.jp/\xc3\xa9t\xc3\xa9", true},
      {"https://example.com/a?x=$(touch%20pwned);'b'", true},
      {longUrl(2048), true},
      {longUrl(2049), false},
      {"", false},
      {"example.com", false},
      {"://example.com", false},
      {"1http://example.com", false},
      {"-https://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript://%0aalert(1)", false},
      {"mailto:farmer@example.com", false},
      {"itms-services://?action=download-manifest&url=https://x.example/m.plist", false},
      {"httpx://example.com", false},
      {"https:example.com", false},
      {"https://", false},
      {"https:///path", false},
      {" https://example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"https://example.com/\tx", false},
      {"https://example.com/\r", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\x1b[2J", false},
      {"https://example.com/\0evil"s, false},
      {"https://example.com/\xc2\x85", false},      // NEXT LINE
      {"https://example.com/\xc2\xa0", false},      // no-break space
      {"https://example.com/\xe3\x80\x80", false},  // ideographic space
      {"https://example.com/\xe2\x80\xae", false},  // right-to-left override
      // Invisible format characters: the log would show a link its reader cannot see whole.
      {"https://exa\xe2\x80\x8bmple.com/", false},      // zero-width space
      {"https://example.com/\xe2\x80\x8c", false},      // zero-width non-joiner
      {"https://example.com/\xe2\x80\x8d", false},      // zero-width joiner
      {"https://example.com/\xe2\x81\xa0", false},      // word joiner
      {"https://example.com/\xef\xbb\xbf", false},      // byte order mark
      {"https://exam\xc2\xadple.com/", false},          // soft hyphen
      {"https://example.com/\xf3\xa0\x80\x81", false},  // language tag
      {"https://example.com/caf\xc3\xa9", true},        // a visible letter beyond ASCII is fine
      {"https://example.com/\xff", false},
      {"https://example.com/\xc0\x8a", false},      // overlong newline
      {"https://example.com/\xed\xa0\x80", false},  // surrogate
      {"https://example.com/\xe4\xbe", false},      // cut short
  };
  return cases;
}

std::string printable(const std::string& s) {
  std::string out;
  // Read as unsigned, so bytes from 0x80 up are not negative and each prints as two hex digits: c3
  // becomes \xc3.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  // Cut after escaping, so the limit counts visible characters and may split an escape.
  return out.size() > 80 ? out.substr(0, 80) + "..." : out;
}

// Points PATH at a folder of the test's own for the duration of a test.
class PathGuard {
public:
  explicit PathGuard(const fs::path& dir) {
    // Copied before setenv() can invalidate the pointer. If PATH was unset, saved_ stays empty and
    // the destructor unsets it again instead of leaving an empty value.
    if (const char* p = std::getenv("PATH")) saved_ = p;
    setenv("PATH", dir.c_str(), 1);
  }
  ~PathGuard() {
    if (saved_)
      setenv("PATH", saved_->c_str(), 1);
    else
      unsetenv("PATH");
  }

private:
  std::optional<std::string> saved_;
};

class UrlHandOffTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wr-url-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  LogFn logger() {
    // Captures the fixture, so the UrlHandOff that holds this function must not log after the test
    // object is gone.
    return [this](const std::string& line) { log.push_back(line); };
  }

  fs::path dir;
  std::vector<std::string> log;
};

TEST_F(UrlHandOffTest, AcceptsOnlyWebAndStoreLinks) {
  PathGuard path(dir);
  UrlHandOff handOff(UrlHandOff::Mode::Record, logger());
  std::vector<std::string> expectedOpened;
  for (const UrlCase& c : urlCases()) {
    SCOPED_TRACE(printable(c.url));
    log.clear();
    EXPECT_EQ(UrlHandOff::allowed(c.url), c.accepted);
    EXPECT_EQ(handOff.open(c.url), c.accepted);
    if (c.accepted) expectedOpened.push_back(c.url);
    ASSERT_EQ(log.size(), 1u);
    if (c.accepted) {
      // An accepted link is logged byte for byte, without escaping, even when it has letters
      // beyond ASCII.
      EXPECT_EQ(log[0], "open url: " + c.url);
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The refusal ends with its reason in brackets, hence the check for the last character.
      EXPECT_EQ(log[0].rfind("refused url: ", 0), 0u) << printable(log[0]);
      EXPECT_EQ(log[0].back(), ')') << printable(log[0]);
    }
  }
  EXPECT_EQ(handOff.opened(), expectedOpened);
}

TEST_F(UrlHandOffTest, RefusedLinksAreLoggedWithControlsEscaped) {
  // A backslash in the link is doubled, so the four characters \x0a typed in a link show as \\x0a
  // and cannot be confused with an escaped control byte.
  const struct {
    std::string url, shown;
  } cases[] = {
      {"javascript:x\nopen url: https://forged.example", "javascript:x\\nopen url: https://forged.example"},
      {"https://e.com/\x1b[31mred", "https://e.com/\\x1b[31mred"},
      {"https://e.com/\0tail"s, "https://e.com/\\x00tail"},
      {"https://e.com/ \t\r\x7f", "https://e.com/ \\t\\r\\x7f"},
      {"file:C:\\x0a", "file:C:\\\\x0a"},
  };
  UrlHandOff handOff(UrlHandOff::Mode::Record, logger());
  for (const auto& c : cases) {
    log.clear();
    EXPECT_FALSE(handOff.open(c.url));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("refused url: " + c.shown + " (", 0), 0u) << printable(log[0]);
    // Covers the reason as well as the link: the whole line must be printable ASCII.
    for (unsigned char ch : log[0]) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << printable(log[0]);
  }
  EXPECT_TRUE(handOff.opened().empty());
}

TEST_F(UrlHandOffTest, RecordModeNeverStartsAProgram) {
  // With PATH empty, any attempt to start xdg-open would fail and say so.
  PathGuard path(dir);
  UrlHandOff handOff(UrlHandOff::Mode::Record, logger());
  const std::vector<std::string> urls = {"https://a.example", "market://details?id=x", "http://b.example/"};
  for (const std::string& url : urls) EXPECT_TRUE(handOff.open(url));
  EXPECT_EQ(handOff.opened(), urls);
  // Exactly one line per link leaves no room for a report about a program that failed to start.
  ASSERT_EQ(log.size(), urls.size());
  for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(log[i], "open url: " + urls[i]);
}

TEST_F(UrlHandOffTest, MissingOpenerIsOneLogLine) {
  PathGuard path(dir);
  UrlHandOff handOff(UrlHandOff::Mode::Open, logger());
  // The result says that the link was allowed, not that a program opened it: it is true, and the
  // link counts as opened, though no xdg-open exists here. The failure shows only in the second
  // log line.
  EXPECT_TRUE(handOff.open("https://example.com"));
  EXPECT_EQ(handOff.opened(), std::vector<std::string>{"https://example.com"});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "open url: https://example.com");
  EXPECT_NE(log[1].find("xdg-open"), std::string::npos) << log[1];
}

TEST_F(UrlHandOffTest, OpenModePassesTheLinkAsOneArgument) {
  // A stand-in xdg-open writes its arguments into a FIFO; reading it to the end
  // waits for the child without any clock.
  fs::path fifo = dir / "args";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path opener = dir / "xdg-open";
  {
    // The block closes the stream before the script is run: its text must be written out by then,
    // and Linux refuses to execute a file that is still open for writing.
    std::ofstream script(opener);
    // Prints the argument count and then each argument on its own line, so a link split in two
    // would begin with 2 instead of 1.
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << fifo.string() << "'\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  PathGuard path(dir);

  // Full of characters that a shell would act on, so it arrives unchanged only if no shell
  // interprets it on the way.
  const std::string url = "https://example.com/a?x=$(touch%20pwned)&y=`id`;'z'|w";
  UrlHandOff handOff(UrlHandOff::Mode::Open, logger());
  ASSERT_TRUE(handOff.open(url));
  ASSERT_EQ(log.size(), 1u) << log.back();  // started; otherwise the read below would wait forever

  // Opening the FIFO waits for the script to open its end, and reading stops when the script
  // closes it.
  std::ifstream in(fifo);
  std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(received, "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
}  // namespace wr
