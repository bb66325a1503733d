#include "level/AutoType.hpp"

#include "core/GameObject.hpp"
#include "core/Number.hpp"

namespace wr {

namespace {
// Bytes in the UTF-8 character that starts at s[i]: a letter is never split on screen.
size_t letterLength(const std::string& s, size_t i) {
  size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// A 32-bit pause lies a hair above the decimal the scene wrote (0.2f is 0.2000000030), which
// would cost every letter an extra frame: wait for the decimal itself.
double asWritten(float f) { return parseNumber(numberText(f)).value_or(f); }
}  // namespace

WR_REGISTER(AutoType, t) {
  t.field("letterPause", &AutoType::letterPause, "s");
  t.readOnly("message", &AutoType::getMessage);
}

void AutoType::typeText(Handle<Text> txt, std::string messg) {
  message = std::move(messg);
  txt->text.clear();
  startRoutine(TypeText(txt, message));
}

Routine AutoType::TypeText(Handle<Text> txt, std::string letters) {
  for (size_t i = 0; i < letters.size();) {
    size_t n = letterLength(letters, i);
    txt->text.append(letters, i, n);
    i += n;
    co_await nextFrame();
    // A wait of 0 would cost a second frame: no pause means one letter a frame.
    if (letterPause > 0) co_await seconds(asWritten(letterPause));
  }
}

}  // namespace wr
