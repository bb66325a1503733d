#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "core/Handle.hpp"
#include "render/ObjectScan.hpp"
#include "render/Window.hpp"

namespace wr {

class Engine;
class WorldRenderer;
class UiRenderer;
class SoundOutput;
class Pedal;

// The game's window: an SDL window with a GL context, the player's keys and pointers fed
// to the engine, and the world and UI drawn each frame. It never changes game state except
// through the controls a player uses. Built into the window module with SDL and GL.
class SdlWindow final : public Window {
public:
  SdlWindow();
  ~SdlWindow() override;

  bool open(const Options& o, std::string& error) override;
  bool attach(Engine& engine, std::string& error) override;
  int run(Engine& engine, const std::atomic<bool>& stop) override;
  void stepWith(std::function<void(Engine&, double dt)> step) override { options_.step = std::move(step); }
  bool present(Engine& engine, bool feedInput) override;
  bool screenshotNow(Engine& engine, const std::string& file, std::string& error) override;
  bool writeScreenshot(const std::string& file, std::string& error);

  bool sendKey(Engine& engine, const std::string& name, bool down) override;
  void sendPointer(Engine& engine, int id, glm::vec2 px, bool down) override;
  void sendFocusLost(Engine& engine) override;
  bool connectPad(Engine& engine, std::string& error) override;
  bool disconnectPad(Engine& engine, std::string& error) override;
  bool sendPadButton(Engine& engine, const std::string& name, bool down, std::string& error) override;
  bool sendPadAxis(Engine& engine, const std::string& name, float value, std::string& error) override;
  glm::vec2 size() const override;
  // The last frame's draw calls: the world's, what its models and materials in view allow it,
  // the interface's and the textures those drew with.
  struct DrawCalls {
    int world = 0, worldAllowed = 0, ui = 0, uiTextures = 0;
  };
  DrawCalls drawCalls() const;

private:
  // One turn of the loop run() drives (natively) or the browser calls; false once it is over.
  bool frame(Engine& engine, const std::atomic<bool>& stop);
  bool pollEvents(Engine& engine, bool feedInput);
  void draw(Engine& engine);
  void onKey(Engine& engine, int scancode, bool down);
  void letGo(Engine& engine);
  // What a controller holds: the pedals its d-pad, stick and triggers press, by how much.
  enum PadSlot { PadGas, PadBrake, PadLeft, PadRight, PadSlots };
  struct Pad {
    void* controller = nullptr;  // SDL_GameController
    float dpad[PadSlots] = {}, analog[PadSlots] = {};
    Handle<Pedal> held[PadSlots];
    bool back = false;  // holds the back key
  };
  void onPadAdded(Engine& engine, int deviceIndex);
  void onPadRemoved(Engine& engine, int instance);
  void onPadButton(Engine& engine, int instance, int button, bool down);
  void onPadAxis(Engine& engine, int instance, int axis, int value);
  void pressPadPedals(Engine& engine, Pad& pad);
  void letGoPad(Engine& engine, Pad& pad);

  Options options_;
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  std::unique_ptr<WorldRenderer> world_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<SoundOutput> sound_;
  ObjectScan viewers_;                      // the objects with a camera or a vehicle, which the view follows
  std::map<int, Handle<Pedal>> keyPedals_;  // by scancode: the pedal each held key presses
  std::map<int, Pad> pads_;                 // by SDL joystick instance id
  void* virtualPad_ = nullptr;              // SDL_Joystick of the scenario's pad

  struct Loop {
    std::chrono::steady_clock::time_point last;  // when the previous frame started
    long frames = 0;                             // drawn so far
    int rc = 0;
  } loop_;
  double fps_ = 0;
  double framePace_ = 0;  // s a frame at the least in a player's run: the display's refresh
  bool closed_ = false;
};

}  // namespace wr
