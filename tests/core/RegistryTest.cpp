#include "core/Registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.hpp"
#include "scene/Ui.hpp"

namespace wr {
namespace {

// Uses one of its references when asked, the way game code does.
class RefUser : public Component {
  WR_COMPONENT(RefUser)
public:
  Handle<GameObject> Plow;
  Handle<GameObject> spare;
  std::vector<Handle<GameObject>> Levels;
  int use = 0;  // 0 Plow, 1 Levels[1], 2 a copy of Plow made on the spot
  void hit() {
    if (use == 0) Plow->setActive(true);
    if (use == 1) Levels[1]->setActive(true);
    if (use == 2) {
      Handle<GameObject> copy = Plow;
      copy->setActive(true);
    }
  }
};

WR_REGISTER(RefUser, t) {
  t.field("Plow", &RefUser::Plow);
  t.field("spare", &RefUser::spare);
  t.field("Levels", &RefUser::Levels);
  t.field("use", &RefUser::use);
  t.op("hit", &RefUser::hit);
}

// The log line of an empty handle names the field that holds it, so a component with many
// references does not leave the reader guessing which one the scene forgot.
TEST(RegistryTest, AnEmptyReferenceIsLoggedByItsFieldName) {
  struct Case {
    int use;
    bool destroyFirst;
    std::string says;
  } cases[] = {
      {0, false, "Tractor (RefUser) hit: empty reference Plow (never set)"},
      {1, false, "Tractor (RefUser) hit: empty reference Levels[1] (its object is gone)"},
      {0, true, "Tractor (RefUser) hit: empty reference Plow (its object is gone)"},
      {2, false, "Tractor (RefUser) hit: empty reference: an unset reference was used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Engine e;
    const std::string plow = c.destroyFirst ? R"("Plow": "Gone",)" : "";
    auto err = e.loadSceneFromText("T", R"json({"objects": [
      {"name": "Gone"}, {"name": "Level1"}, {"name": "Level2"},
      {"name": "Tractor", "components": [{"type": "RefUser", )json" +
                                            plow + R"json("Levels": ["Level1", "Level2"], "use": )json" +
                                            std::to_string(c.use) + "}]}]}");
    ASSERT_FALSE(err) << *err;
    e.destroy(*e.resolvePath(c.destroyFirst ? "Gone" : "Level2"));
    e.step(1.0 / 60);
    Component& user = *e.resolvePath("Tractor")->getComponent<RefUser>();
    e.guarded(user, "hit", [&] { RefUser::staticType().call(user, "hit", std::nullopt); });
    ASSERT_FALSE(e.log().lines().empty());
    EXPECT_NE(e.log().lines().back().find(c.says), std::string::npos) << e.log().lines().back();
  }
}

TEST(RegistryTest, ASecondTypeOfTheSameNameIsRefused) {
  EXPECT_THROW(Registry::global().add("RefUser"), std::logic_error);
  try {
    Registry::global().add("Text");
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("`Text`"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Registry::global().find("RefUser"), &RefUser::staticType());
}

// Announced before main like every registered class, built when first asked for.
class LazyProbe : public Component {
  WR_COMPONENT(LazyProbe)
public:
  int n = 0;
};

WR_REGISTER(LazyProbe, t) { t.field("n", &LazyProbe::n); }

// By name (a scene file) or by class (code), a type is one table with its fields, and every
// announced name is listed before any of them is built.
TEST(RegistryTest, AnAnnouncedTypeIsFoundByNameAsByClass) {
  std::vector<std::string> names = Registry::global().names();
  EXPECT_NE(std::find(names.begin(), names.end(), "LazyProbe"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Text"), names.end());
  const TypeInfo* byName = Registry::global().find("LazyProbe");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName, &LazyProbe::staticType());
  EXPECT_EQ(byName->name, "LazyProbe");
  EXPECT_NE(byName->field("n"), nullptr);
  EXPECT_EQ(Registry::global().find("NoSuchProbe"), nullptr);
}

// Two classes announcing one name are refused when the registry reads them, and every other
// announcement read with them is still found.
TEST(RegistryTest, TwoClassesAnnouncingOneNameAreRefused) {
  static const TypeAnnouncement one{"TwinProbe", &RefUser::staticType};
  static const TypeAnnouncement other{"TwinProbe", &LazyProbe::staticType};
  try {
    Registry::global().find("TwinProbe");
    ADD_FAILURE() << "two classes under one name were taken";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("`TwinProbe`"), std::string::npos) << e.what();
  }
  EXPECT_NE(Registry::global().find("LazyProbe"), nullptr);
  EXPECT_NE(Registry::global().find("Text"), nullptr);
}

// Like a text's alignment, a fill method the renderer does not know fails the scene load.
TEST(RegistryTest, ImageFillMethodTakesOnlyTheThreeMethods) {
  struct Case {
    std::string method;
    bool loads;
  } cases[] = {{"horizontal", true}, {"vertical", true}, {"radial", true}, {"diagonal", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Engine e;
    auto err = e.loadSceneFromText("T", R"json({"objects": [{"name": "Bar", "components": [
      {"type": "Image", "fillMethod": ")json" +
                                            c.method + R"json("}]}]})json");
    EXPECT_EQ(!err, c.loads);
    if (c.loads) {
      EXPECT_EQ(e.resolvePath("Bar")->getComponent<Image>()->fillMethod, c.method);
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(err->find("field `fillMethod`"), std::string::npos) << *err;
      EXPECT_NE(err->find(R"(expects "horizontal", "vertical" or "radial")"), std::string::npos) << *err;
    }
  }
}

}  // namespace
}  // namespace wr
