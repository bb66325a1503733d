// A small component for the engine's sandbox scene: it lets scenarios exercise the
// engine (callbacks, routines, store, links, clock, quitting) without any game code.
#include "core/Engine.hpp"
#include "physics/Physics.hpp"
#include "scene/Animation.hpp"
#include "system/SettingsStore.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

class SandboxProbe : public Component {
  WR_COMPONENT(SandboxProbe)
public:
  std::string message = "hello";  // what say() writes to the log
  int counter = 0;                // raised by add()
  float delay = 1.0f;             // s, before sayLater's line
  std::string link = "https://example.org/wheat";
  Handle<GameObject> target;  // what toggleTarget() switches
  Handle<Animator> animator;
  std::string workTag;  // objects with this tag that touch a trigger here are worked, not logged

  void start() override { log("probe started"); }
  void update() override {
    if (engine().input().backKeyDown()) log("back key");
  }

  void onTriggerEnter(Collider& other) override {
    GameObject& o = other.gameObject();
    if (!workTag.empty() && o.compareTag(workTag)) {
      o.setTag("worked");
      other.setEnabled(false);
      return;
    }
    log(gameObject().name() + " enter " + o.name());
  }
  void onTriggerExit(Collider& other) override { log(gameObject().name() + " exit " + other.gameObject().name()); }

  void say() { log(message); }
  void add(int n) { counter += n; }
  void sayLater() { startRoutine(waitAndSay()); }
  void remember() { engine().store().setInt("probe", counter); }
  void openLink() { engine().urls().open(link); }
  void pause() { engine().setTimeScale(0); }
  void resume() { engine().setTimeScale(1); }
  void mute() { engine().setAudioPaused(true); }
  void toggleTarget() { target->setActive(!target->activeSelf()); }
  void walk() {
    animator->play("Walk");
    animator->setBool("Walking", true);
  }
  void useEmpty() {
    target = nullptr;
    target->setActive(true);
  }
  void quit() { engine().quit(); }

private:
  Routine waitAndSay() {
    co_await seconds(delay);
    log(message + " later");
  }
};

WR_REGISTER(SandboxProbe, t) {
  t.field("message", &SandboxProbe::message);
  t.field("counter", &SandboxProbe::counter);
  t.field("delay", &SandboxProbe::delay, "s");
  t.field("link", &SandboxProbe::link, "URL");
  t.field("target", &SandboxProbe::target);
  t.field("animator", &SandboxProbe::animator);
  t.field("workTag", &SandboxProbe::workTag);
  t.op("say", &SandboxProbe::say);
  t.op("add", &SandboxProbe::add);
  t.op("sayLater", &SandboxProbe::sayLater);
  t.op("remember", &SandboxProbe::remember);
  t.op("openLink", &SandboxProbe::openLink);
  t.op("pause", &SandboxProbe::pause);
  t.op("resume", &SandboxProbe::resume);
  t.op("mute", &SandboxProbe::mute);
  t.op("toggleTarget", &SandboxProbe::toggleTarget);
  t.op("walk", &SandboxProbe::walk);
  t.op("useEmpty", &SandboxProbe::useEmpty);
  t.op("quit", &SandboxProbe::quit);
}

}  // namespace wr
