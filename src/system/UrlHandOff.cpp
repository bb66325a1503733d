#include "system/UrlHandOff.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

extern char** environ;

namespace wr {

namespace {

constexpr size_t kMaxUrlBytes = 2048;

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 if it is malformed
// (overlong forms and surrogates included, so no byte trick slips past the checks).
size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char lead = b(0);
  size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (len == 0 || lead > 0xF4 || i + len > s.size()) return 0;
  cp = lead & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Unicode spaces (Zs), controls (Cc) and format characters (Cf): nothing a reader sees in
// the log, so none may hide in a link that is opened, not even a zero-width space or a
// bidi control that makes a logged link read differently from what is opened.
bool isInvisible(char32_t cp) {
  static constexpr struct {
    char32_t from, to;
  } ranges[] = {
      {0x0000, 0x0020},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},
      {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
      {0x3000, 0x3000},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (auto& r : ranges)
    if (cp >= r.from && cp <= r.to) return true;
  return false;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Why the link may not be handed on, or nullptr if it may.
const char* refusal(std::string_view url) {
  if (url.size() > kMaxUrlBytes) return "longer than 2048 bytes";
  for (size_t i = 0; i < url.size();) {
    char32_t cp = static_cast<unsigned char>(url[i]);
    size_t len = 1;
    if (cp >= 0x80 && (len = decodeUtf8(url, i, cp)) == 0) return "not valid UTF-8";
    if (isInvisible(cp)) return "whitespace, control or invisible format character";
    i += len;
  }
  // The scheme must start with a letter, which also keeps xdg-open from taking the
  // link for an option.
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return "no scheme";
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return "no scheme";
    scheme += lower(c);
  }
  if (scheme != "http" && scheme != "https" && scheme != "market" && scheme != "itms-apps" && scheme != "itms-appss")
    return "scheme not allowed";
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return "no host";
  rest.remove_prefix(2);
  if (rest.empty() || rest.find_first_of("/?#") == 0) return "no host";
  return nullptr;
}

// Refused links are logged byte-safe: a newline or terminal escape in one must not
// forge or garble log lines. Very long ones are cut.
std::string escapeForLog(std::string_view url) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < url.size() && i < kMaxUrlBytes; ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (url.size() > kMaxUrlBytes) out += "...";
  return out;
}

}  // namespace

UrlHandOff::UrlHandOff(Mode mode, LogFn log) : mode_(mode), log_(std::move(log)) {}

bool UrlHandOff::allowed(std::string_view url) { return refusal(url) == nullptr; }

void UrlHandOff::say(const std::string& line) const {
  if (log_) log_(line);
}

bool UrlHandOff::open(std::string_view url) {
  if (const char* why = refusal(url)) {
    say("refused url: " + escapeForLog(url) + " (" + why + ")");
    return false;
  }
  std::string link(url);
  say("open url: " + link);
  opened_.push_back(link);
  if (mode_ == Mode::Open) launch(link);
  return true;
}

#ifdef __EMSCRIPTEN__
// A page starts no programs: the browser opens the link in a new tab, without a way back to
// this page.
void UrlHandOff::launch(const std::string& url) {
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
}
#else
void UrlHandOff::launch(const std::string& url) {
  // The child starts with no blocked signals and default SIGPIPE, whatever the
  // game's threads have set up for themselves.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, reset;
  sigemptyset(&none);
  sigemptyset(&reset);
  sigaddset(&reset, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &reset);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    say(std::string("could not start xdg-open: ") + std::strerror(rc));
    return;
  }
  // A waiting thread reaps exactly this child as soon as it ends. Ignoring SIGCHLD
  // would reap it too, but that setting is process-wide and breaks anyone else's
  // waitpid; polling would leave a zombie until the next link.
  try {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    say("xdg-open started, but no thread to wait for it");
  }
}
#endif

}  // namespace wr
