/*
 * Checks which level buttons open, and which lock picture the others show, for a given stored
 * `levelUnlock`. Each test builds its scene as JSON text, loads it and runs one frame so that the
 * selection script sets up the buttons, then reads them back by path or counts log lines. The
 * stored value has to be in place before that frame.
 */
#include "frontend/LevelSelection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "FrontendFixture.hpp"
#include "scene/Ui.hpp"

namespace wr {
namespace {

// `buttons` level buttons, each with its "lock" (button `withoutLock` has none), and `pictures`
// per-button lock pictures named L1, L2, ...
std::string selectionScene(int buttons, int pictures, bool multipleLocks, int withoutLock = 0) {
  std::string assets = R"("Lock": {"kind": "Sprite"})", levels, sprites, children;
  for (int i = 1; i <= pictures; ++i) {
    assets += R"(, "L)" + std::to_string(i) + R"(": {"kind": "Sprite"})";
    sprites += std::string(i > 1 ? ", " : "") + "\"L" + std::to_string(i) + "\"";
  }
  for (int i = 1; i <= buttons; ++i) {
    // The separator is empty for the first entry, which keeps the JSON lists valid. Buttons count
    // from 1, so the default `withoutLock` of 0 matches none.
    std::string n = "Level" + std::to_string(i), sep = i > 1 ? ", " : "";
    levels += sep + "\"./" + n + "\"";
    std::string lock = i == withoutLock ? "" : R"({"name": "lock", "components": [{"type": "Image"}]})";
    children += sep + R"({"name": ")" + n + R"(", "components": [{"type": "Button"}], "children": [)" + lock + "]}";
  }
  return R"({"assets": {)" + assets + R"(}, "objects": [{"name": "Levels", "components": [{"type": "LevelSelection",
    "levels": [)" +
         levels + R"(], "lockSprite": "Lock", "multipleLocks": )" + (multipleLocks ? "true" : "false") +
         R"(, "multipleLockSprite": [)" + sprites + R"(]}], "children": [)" + children + "]}]}";
}

class FrontendLevelSelection : public FrontendFixture {
protected:
  std::string level(int i) { return "Levels/Level" + std::to_string(i); }
  bool open(int i) { return comp<Button>(level(i)).interactable; }
  bool lockShown(int i) { return at(level(i) + "/lock").activeInHierarchy(); }
  std::string lockPicture(int i) {
    Sprite* s = comp<Image>(level(i) + "/lock").sprite.get();
    return s ? s->name : "none";
  }
};

TEST_F(FrontendLevelSelection, UnlockedLevelsOutsideTheButtonsLockAllOrOpenAll) {
  struct Case {
    int unlocked;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // At the other end, 12 unlocked with 8 buttons opens all 8.
    int openButtons;
  } cases[] = {{0, 0}, {-2147483647 - 1, 0}, {1, 1}, {3, 3}, {8, 8}, {12, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE("levelUnlock " + std::to_string(c.unlocked));
    engine.store().setInt("levelUnlock", c.unlocked);
    // One engine serves all the rounds, so Preferences has to read each new value from the store
    // before the scene loads.
    Preferences::of(engine).Load();
    load(selectionScene(8, 0, false));
    run(1);
    for (int i = 1; i <= 8; ++i) {
      SCOPED_TRACE("level " + std::to_string(i));
      bool shouldOpen = i <= c.openButtons;
      EXPECT_EQ(open(i), shouldOpen);
      EXPECT_EQ(lockShown(i), !shouldOpen);
      if (!shouldOpen) {
        EXPECT_EQ(lockPicture(i), "Lock");
      }
    }
  }
}

// The scene promises a picture per button; one short of that must still lock every button.
TEST_F(FrontendLevelSelection, PerButtonLocksFallBackToTheCommonLockWhereTheListEnds) {
  // With 3 unlocked, levels 4 to 8 are locked. The five pictures cover 4 and 5, leaving 6, 7 and 8
  // to the common lock with one log line each, hence the count of 3.
  engine.store().setInt("levelUnlock", 3);
  load(selectionScene(8, 5, true));
  run(1);
  EXPECT_EQ(lockPicture(4), "L4");
  EXPECT_EQ(lockPicture(5), "L5");
  for (int i = 6; i <= 8; ++i) {
    EXPECT_FALSE(open(i));
    EXPECT_EQ(lockPicture(i), "Lock");
  }
  EXPECT_EQ(loggedContaining("`multipleLockSprite` has no picture for level"), 3);
}

TEST_F(FrontendLevelSelection, AButtonWithoutItsLockIsReportedNotACrash) {
  load(selectionScene(4, 0, false, 3));
  run(1);
  EXPECT_EQ(loggedContaining("Levels (LevelSelection) start: empty reference"), 1);
  // Ten more frames must not add to the count: the failed start is reported once, not on every
  // frame.
  run(10);
  EXPECT_EQ(loggedContaining("empty reference"), 1);
}

}  // namespace
}  // namespace wr
