#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/Handle.hpp"

namespace wr {

class Engine;
class WorldRenderer;
class UiRenderer;
class SoundOutput;
class Pedal;

// The game's window: an SDL window with a GL context, the player's keys and pointers fed
// to the engine, and the world and UI drawn each frame. It never changes game state except
// through the controls a player uses.
class Window {
public:
  struct Options {
    int width = 1280, height = 720;
    bool fullscreen = false;
    long frames = -1;        // stop after this many frames; -1 runs until quit
    std::string screenshot;  // PNG of the last frame, "" for none
    double fixedDt = 0;      // s of game per frame for reproducible runs; 0 steps real time
    // What each frame of run() does to the game in place of one step of its time (the
    // browser's autoplay: several steps of its own); empty for the plain step.
    std::function<void(Engine&, double dt)> step;
  };

  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False with a one-line reason when there is no display or no usable GL.
  bool open(const Options& o, std::string& error);
  // Builds the renderers for the engine; call once the engine exists.
  bool attach(Engine& engine, std::string& error);
  // The frame loop: events, a step of real time (at most 0.1 s), drawing. 0, or 1 if the
  // screenshot could not be written.
  int run(Engine& engine, const std::atomic<bool>& stop);
  // Replaces the frame's one step of the game (Options::step).
  void stepWith(std::function<void(Engine&, double dt)> step) { options_.step = std::move(step); }
  // One drawn frame without stepping (runs that step the engine themselves, like autoplay).
  // False once the window was closed.
  bool present(Engine& engine, bool feedInput);
  // Draws the current state once more and writes it as a PNG.
  bool screenshotNow(Engine& engine, const std::string& file, std::string& error);
  bool writeScreenshot(const std::string& file, std::string& error);
  double lastFps() const { return fps_; }

  // A player's input as the operating system would deliver it: each call queues the SDL event
  // and handles the queue at once, through the same path as the real keyboard, mouse and
  // screen. Key names are SDL's ("Up", "Space", "E"); pointer 0 is the mouse, 1 and up fingers.
  bool sendKey(Engine& engine, const std::string& name, bool down);
  void sendPointer(Engine& engine, int id, glm::vec2 px, bool down);
  void sendFocusLost(Engine& engine);
  // A game controller plugged in and worked as the system would report it: a virtual joystick
  // that SDL's controller API sees like a real pad. Names are SDL's ("a", "start", "dpleft";
  // axes "leftx", "lefttrigger", "righttrigger", -1..1 and triggers 0..1). False with a reason.
  bool connectPad(Engine& engine, std::string& error);
  bool disconnectPad(Engine& engine, std::string& error);
  bool sendPadButton(Engine& engine, const std::string& name, bool down, std::string& error);
  bool sendPadAxis(Engine& engine, const std::string& name, float value, std::string& error);
  glm::vec2 size() const;  // in the pointer's pixels
  // The open window, for the scenario verbs that play through it; null without one.
  static Window* current() { return current_; }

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
  static inline Window* current_ = nullptr;
  std::map<int, Handle<Pedal>> keyPedals_;  // by scancode: the pedal each held key presses
  std::map<int, Pad> pads_;                 // by SDL joystick instance id
  void* virtualPad_ = nullptr;              // SDL_Joystick of the scenario's pad

  struct Loop {
    std::chrono::steady_clock::time_point last;  // when the previous frame started
    long frames = 0;                              // drawn so far
    int rc = 0;
  } loop_;
  double fps_ = 0;
  double framePace_ = 0;  // s a frame at the least in a player's run: the display's refresh
  bool closed_ = false;
};

}  // namespace wr
