/*
 * Checks the texts and mission data that brief the player at the start of a level. Scenes are
 * written inline, loaded under the name GamePlay and stepped at 60 frames a second, after which
 * the tests read labels, component fields and the log. The mission tests cover defaults, scene
 * values and refused values. The label tests turn on the order in which LevelInfo writes the panel
 * and Textinfo copies it, and the AutoType tests count the frames between letters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.hpp"
#include "level/AutoType.hpp"
#include "level/LevelInfo.hpp"
#include "level/MissionAI.hpp"
#include "level/Textinfo.hpp"
#include "support/SceneFixture.hpp"

namespace wr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class BriefingTest : public SceneFixture {
protected:
  // Hides the base class's load and fixes the scene name, so a test passes only the scene text.
  void load(const std::string& text) { SceneFixture::load(text, "GamePlay"); }
  // Returns a reference to the live text, so a test can overwrite a label as well as read it. A
  // missing label throws, which fails the test instead of dereferencing null.
  std::string& label(std::string_view path) {
    Text* t = at(path).getComponent<Text>();
    if (!t) throw std::runtime_error("fixture has no label on " + std::string(path));
    return t->text;
  }
  // Frame counts in the tests below rest on this step: 0.2 s is 12 frames.
  void frame() { engine.step(1.0 / 60); }
};

TEST_F(BriefingTest, MissionAiWithoutSceneValuesIsTheFirstMissionGrowingWateredGroundTo100By60By100) {
  load(R"({"objects": [{"name": "Mission", "components": [{"type": "MissionAI"}]}]})");
  auto* m = engine.findComponent<MissionAI>();
  ASSERT_NE(m, nullptr);
  // Reading the fields by name through the type also checks the names that a scene file has to
  // use.
  const TypeInfo& t = MissionAI::staticType();
  EXPECT_EQ(t.field("scaleToWatering")->text(*m), "100 60 100");
  EXPECT_EQ(t.field("info")->text(*m), "Plowing");
  EXPECT_EQ(t.field("mission")->text(*m), "0");
  EXPECT_FALSE(m->lvlParticles);
  EXPECT_FALSE(m->cropedMat);
  EXPECT_FALSE(m->targetMachine);
}

TEST_F(BriefingTest, MissionAiTakesItsSceneReferencesAndMission) {
  load(R"({"assets": {"Furrow": {"kind": "Material", "color": [0.3, 0.2, 0.1, 1]}},
    "objects": [
      {"name": "Dust", "components": [{"type": "ParticleEffect"}]},
      {"name": "Plow", "position": [4, 0, 2]},
      {"name": "Mission", "components": [{"type": "MissionAI", "lvlParticles": "Dust", "cropedMat": "Furrow",
        "targetMachine": "Plow", "mission": 3, "info": "Watering", "scaleToWatering": [90, 50, 90]}]}]})");
  auto* m = engine.findComponent<MissionAI>();
  EXPECT_EQ(m->lvlParticles.get(), &at("Dust"));
  EXPECT_EQ(m->cropedMat->name, "Furrow");
  EXPECT_EQ(m->targetMachine.get(), &at("Plow").transform());
  // The names count from one and the stored numbers from zero, so the scene's 3 is Mission4.
  EXPECT_EQ(m->mission, Mission::Mission4);
  EXPECT_EQ(m->info, "Watering");
  EXPECT_EQ(m->scaleToWatering, glm::vec3(90, 50, 90));
}

TEST_F(BriefingTest, MissionFieldTakesANumberOrANameWithinTheEightMissions) {
  struct Case {
    const char* value;
    const char* reads;  // "" when the scene must be refused
  } cases[] = {
      {"0", "0"}, {"7", "7"},           {"\"Mission1\"", "0"}, {"\"Mission8\"", "7"}, {"8", ""},
      {"-1", ""}, {"\"Mission9\"", ""}, {"2.5", ""},           {"true", ""},
  };
  for (const Case& c : cases) {
    // A new engine for each case keeps findComponent from meeting the mission of an earlier case.
    Engine e;
    auto err = e.loadSceneFromText(
        "GamePlay",
        std::string(R"({"objects": [{"name": "Mission", "components": [{"type": "MissionAI", "mission": )") + c.value +
            "}]}]}");
    if (*c.reads) {
      ASSERT_FALSE(err) << c.value << ": " << *err;
      EXPECT_EQ(MissionAI::staticType().field("mission")->text(*e.findComponent<MissionAI>()), c.reads) << c.value;
    } else {
      ASSERT_TRUE(err) << c.value;
      // The message has to name the object, the component and the field, so that whoever edits the
      // scene can find the bad value.
      EXPECT_THAT(*err, HasSubstr("Mission (MissionAI): field `mission`")) << c.value;
    }
  }
}

// The instruction of each level, as the gameplay scene gives them to the levels' LevelInfo.
const std::vector<std::string> instructions = {
    "Attach the Plow, switch it on and plow the whole field",
    "Attach the Seeder, switch it on and seed the plowed field",
    "Attach the Spreader, switch it on and spread it over the whole field",
    "Attach the Water Tank, switch it on and water all of the wheat",
    "Drive the Harvester over the field and cut all of the wheat",
    "Drive the Horse Cart to the wheat warehouse and load the wheat",
    "Push the Cart to the packed bundles and load them onto the Horse Cart",
    "Drive the Horse Cart to the city, follow the direction arrow",
    "Drive the Bull Cart along the arrow to the drop point",
};

// Nine inactive level roots, each with its LevelInfo, all writing to the same two labels;
// a Textinfo after the LevelInfo of each level copies the panel into its own label.
std::string levelsScene() {
  // The panel starts with a text of its own, so a test can tell "not written yet" from "written".
  // Info2 starts empty for the same purpose.
  std::string s = R"({"objects": [
    {"name": "Info", "tag": "InfoPanel", "components": [{"type": "Text", "text": "from the scene"}]},
    {"name": "Info2", "components": [{"type": "Text"}]})";
  // Level names count from one, so instructions[0] belongs to Level1. Briefing stands before Story
  // because the copy has to find the instruction already on the panel.
  for (size_t i = 0; i < instructions.size(); ++i) {
    std::string n = std::to_string(i + 1);
    s += R"(, {"name": "Level)" + n + R"(", "active": false, "children": [
      {"name": "Briefing", "components": [{"type": "LevelInfo", "InfoText": "Info", "InfoText2": "Info2",
        "LevelInstruction": ")" +
         instructions[i] + R"("}]},
      {"name": "Story", "components": [{"type": "Text"}, {"type": "Textinfo"}]}]})";
  }
  return s + "]}";
}

class LevelTexts : public BriefingTest, public ::testing::WithParamInterface<int> {};

TEST_P(LevelTexts, OnlyTheActivatedLevelWritesItsInstructionOnBothLabelsAndTheCopy) {
  const int level = GetParam();
  load(levelsScene());
  // With every level root inactive, no LevelInfo may start however many frames pass, so both
  // labels keep their scene texts.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(label("Info"), "from the scene");
  EXPECT_EQ(label("Info2"), "");

  // One frame must be enough for both steps: LevelInfo writes the two labels, then the Textinfo of
  // the same level copies the panel.
  at("Level" + std::to_string(level)).setActive(true);
  frame();
  const std::string& want = instructions[size_t(level - 1)];
  EXPECT_EQ(label("Info"), want);
  EXPECT_EQ(label("Info2"), want);
  EXPECT_EQ(label("Level" + std::to_string(level) + "/Story"), want);
}

// Range leaves out its end, so the + 1 is needed to reach the last level: nine instructions give
// levels 1 to 9.
INSTANTIATE_TEST_SUITE_P(Briefing, LevelTexts, ::testing::Range(1, int(instructions.size()) + 1));

TEST_F(BriefingTest, TextinfoCopiesThePanelOnceWhateverThePanelSaysWhenItStarts) {
  // Textinfo is placed before the level in scene order, so it copies the panel's earlier text.
  load(R"({"objects": [
    {"name": "Panel", "tag": "InfoPanel", "components": [{"type": "Text", "text": "earlier"}]},
    {"name": "Copy", "components": [{"type": "Text", "text": "blank"}, {"type": "Textinfo"}]},
    {"name": "Level", "children": [
      {"name": "Briefing", "components": [{"type": "LevelInfo", "InfoText": "Panel", "InfoText2": "Panel",
        "LevelInstruction": "Plow the field"}]}]}]})");
  frame();
  EXPECT_EQ(label("Panel"), "Plow the field");
  EXPECT_EQ(label("Copy"), "earlier");
  auto* copier = at("Copy").getComponent<Textinfo>();
  // The scene gives the Textinfo no panel, so this reference was found through the InfoPanel tag.
  EXPECT_EQ(Textinfo::staticType().field("infopanel")->text(*copier), "Panel");

  // Writing to the panel by hand shows that the copy is made once at start and not refreshed on
  // later frames.
  label("Panel") = "changed later";
  frame();
  EXPECT_EQ(label("Copy"), "earlier");
}

TEST_F(BriefingTest, TextinfoWithoutAnActiveInfoPanelLabelLogsOneLineAndLeavesItsLabel) {
  struct Case {
    const char* name;
    const char* panel;
  } cases[] = {
      {"no panel", R"({"name": "Panel"})"},
      {"panel inactive", R"({"name": "Panel", "tag": "InfoPanel", "active": false, "components": [{"type": "Text"}]})"},
      {"panel without a label", R"({"name": "Panel", "tag": "InfoPanel"})"},
  };
  for (const Case& c : cases) {
    Engine e;
    auto err = e.loadSceneFromText("GamePlay", std::string(R"({"objects": [)") + c.panel + R"(,
      {"name": "Copy", "components": [{"type": "Text", "text": "kept"}, {"type": "Textinfo"}]}]})");
    ASSERT_FALSE(err) << *err;
    // Counted after the load, so only lines from the two frames below are compared. The second
    // frame would expose a start that fails again on each frame.
    size_t before = e.log().size();
    e.step(1.0 / 60);
    e.step(1.0 / 60);
    EXPECT_EQ(e.resolvePath("Copy")->getComponent<Text>()->text, "kept") << c.name;
    ASSERT_EQ(e.log().size(), before + 1) << c.name;
    EXPECT_THAT(e.log().lines().back(), HasSubstr("Copy (Textinfo) start: empty reference")) << c.name;
  }
}

// Gives each typing test a typer and a label that already reads "old", so the clearing at the
// start of a message can be seen.
class BriefingAutoTypeTest : public BriefingTest {
protected:
  void SetUp() override {
    load(R"({"objects": [
      {"name": "Typer", "components": [{"type": "AutoType"}]},
      {"name": "Label", "components": [{"type": "Text", "text": "old"}]}]})");
    // Runs one frame before any typing, so the frames a test counts begin at its own typeText
    // call.
    frame();
  }
  AutoType& typer() { return *at("Typer").getComponent<AutoType>(); }
  Text* text() { return at("Label").getComponent<Text>(); }

  // The label after each of n frames.
  std::vector<std::string> frames(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      frame();
      out.push_back(text()->text);
    }
    return out;
  }
};

TEST_F(BriefingAutoTypeTest, DefaultPaceIsOneFramePlusAFifthOfASecondPerLetter) {
  EXPECT_FLOAT_EQ(typer().letterPause, 0.2f);
  typer().typeText(text(), "Sow");
  EXPECT_EQ(text()->text, "S");  // the first letter shows at once
  EXPECT_EQ(typer().getMessage(), "Sow");

  // One frame, then 0.2 s: the next letter lands 13 frames later at 60 frames a second.
  std::vector<std::string> seen = frames(40);
  std::vector<std::string> want(40, "Sow");
  // Index i holds the label after frame i + 1. Indices 0 to 11 are therefore frames 1 to 12 with
  // "S", indices 12 to 24 are frames 13 to 25 with "So", and "Sow" is complete from frame 26.
  for (int i = 0; i < 12; ++i) want[size_t(i)] = "S";
  for (int i = 12; i < 25; ++i) want[size_t(i)] = "So";
  EXPECT_THAT(seen, ElementsAreArray(want));
}

TEST_F(BriefingAutoTypeTest, EachLetterCostsOneFramePlusThePause) {
  // The pause in frames plus one gives the cost of a letter: 0.1 s is 6 frames and makes 7, 0.5 s
  // is 30 and makes 31. A negative pause costs the same single frame as zero.
  struct Case {
    float pause;
    int framesPerLetter;
  } cases[] = {{0.0f, 1}, {0.1f, 7}, {0.5f, 31}, {-1.0f, 1}};
  for (const Case& c : cases) {
    typer().letterPause = c.pause;
    typer().typeText(text(), "Plow");
    std::vector<int> landed;  // frames after typeText at which a letter appeared
    // The first letter is on the label before any frame runs, so "Plow" leaves three letters to
    // land.
    size_t shown = text()->text.size();
    // The last letter is due at frame 3n. Running on past 4n lets a surplus letter show up as a
    // fourth entry.
    for (int f = 1; f <= 4 * c.framesPerLetter + 40; ++f) {
      frame();
      if (text()->text.size() != shown) {
        shown = text()->text.size();
        landed.push_back(f);
      }
    }
    int n = c.framesPerLetter;
    EXPECT_THAT(landed, ElementsAre(n, 2 * n, 3 * n)) << "pause " << c.pause;
    EXPECT_EQ(text()->text, "Plow");
  }
}

TEST_F(BriefingAutoTypeTest, EmptyMessageClearsTheLabelAndTypesNothing) {
  typer().typeText(text(), "");
  EXPECT_EQ(text()->text, "");
  // If a routine were still typing, it would add to this text or replace it within the next 30
  // frames.
  text()->text = "written elsewhere";
  frames(30);
  EXPECT_EQ(text()->text, "written elsewhere");
}

TEST_F(BriefingAutoTypeTest, PausedGameHoldsTheTyping) {
  typer().typeText(text(), "Seed");
  frames(13);
  ASSERT_EQ(text()->text, "Se");
  engine.setTimeScale(0);
  EXPECT_THAT(frames(120), ::testing::Each(std::string("Se")));
  engine.setTimeScale(1);
  // "Se" had only just appeared when the game stopped, so the third letter still needs its full 13
  // frames. The 120 paused frames must not shorten that wait.
  frames(13);
  EXPECT_EQ(text()->text, "See");
}

TEST_F(BriefingAutoTypeTest, SecondMessageIntoTheSameLabelClearsItAndBothTypeInTurn) {
  typer().letterPause = 0;
  typer().typeText(text(), "abcd");
  EXPECT_THAT(frames(1), ElementsAre("ab"));
  // The first message still has "c" and "d" to type. After the label is cleared to "X", the next
  // frame adds "c" and then "Y", the one after adds "d" and then "Z", which gives "XcYdZ".
  typer().typeText(text(), "XYZ");
  EXPECT_EQ(text()->text, "X");
  EXPECT_EQ(typer().getMessage(), "XYZ");
  // The first routine keeps its own letters and, started first, adds first.
  EXPECT_THAT(frames(4), ElementsAre("XcY", "XcYdZ", "XcYdZ", "XcYdZ"));
}

TEST_F(BriefingAutoTypeTest, MultiByteLettersAreTypedWhole) {
  typer().letterPause = 0;
  // In UTF-8 "ü" and "ß" take two bytes each, so typing byte by byte would leave half a character
  // on the label for a frame. The fourth frame checks that nothing follows the last letter.
  typer().typeText(text(), "Süß!");
  EXPECT_EQ(text()->text, "S");
  EXPECT_THAT(frames(4), ElementsAre("Sü", "Süß", "Süß!", "Süß!"));
}

TEST_F(BriefingAutoTypeTest, LabelDestroyedWhileTypingEndsTheTypingWithOneLogLine) {
  // With no pause a letter is due on every frame, so the routine meets the missing label soon
  // after the destroy.
  typer().letterPause = 0;
  typer().typeText(text(), "harvest");
  frame();
  size_t before = engine.log().size();
  engine.destroy(at("Label"));
  // Ten frames are more than the letters left in "harvest". A routine that carried on after the
  // failure would log more than the one line allowed below.
  for (int i = 0; i < 10; ++i) frame();
  ASSERT_EQ(engine.log().size(), before + 1);
  EXPECT_THAT(engine.log().lines().back(), HasSubstr("Typer (AutoType) routine: empty reference"));
}

}  // namespace
}  // namespace wr
