#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace wr {

class Engine;

// The game's window as the rest of the program sees it. The window itself (SDL, GL, sound)
// lives in a module of its own, loaded only when a window is asked for, so headless runs,
// --help and the tests never load those libraries.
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

  // A window not yet open, from the window module; null with the reason when the module is
  // missing or will not load.
  static std::unique_ptr<Window> make(std::string& error);

  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False with a one-line reason when there is no display or no usable GL.
  virtual bool open(const Options& o, std::string& error) = 0;
  // Builds the renderers for the engine; call once the engine exists.
  virtual bool attach(Engine& engine, std::string& error) = 0;
  // The frame loop: events, a step of real time (at most 0.1 s), drawing. 0, or 1 if the
  // screenshot could not be written.
  virtual int run(Engine& engine, const std::atomic<bool>& stop) = 0;
  // Replaces the frame's one step of the game (Options::step).
  virtual void stepWith(std::function<void(Engine&, double dt)> step) = 0;
  // One drawn frame without stepping (runs that step the engine themselves, like autoplay).
  // False once the window was closed.
  virtual bool present(Engine& engine, bool feedInput) = 0;
  // Draws the current state once more and writes it as a PNG.
  virtual bool screenshotNow(Engine& engine, const std::string& file, std::string& error) = 0;

  // A player's input as the operating system would deliver it: each call queues the SDL event
  // and handles the queue at once, through the same path as the real keyboard, mouse and
  // screen. Key names are SDL's ("Up", "Space", "E"); pointer 0 is the mouse, 1 and up fingers.
  virtual bool sendKey(Engine& engine, const std::string& name, bool down) = 0;
  virtual void sendPointer(Engine& engine, int id, glm::vec2 px, bool down) = 0;
  virtual void sendFocusLost(Engine& engine) = 0;
  // A game controller plugged in and worked as the system would report it: a virtual joystick
  // that SDL's controller API sees like a real pad. Names are SDL's ("a", "start", "dpleft";
  // axes "leftx", "lefttrigger", "righttrigger", -1..1 and triggers 0..1). False with a reason.
  virtual bool connectPad(Engine& engine, std::string& error) = 0;
  virtual bool disconnectPad(Engine& engine, std::string& error) = 0;
  virtual bool sendPadButton(Engine& engine, const std::string& name, bool down, std::string& error) = 0;
  virtual bool sendPadAxis(Engine& engine, const std::string& name, float value, std::string& error) = 0;
  virtual glm::vec2 size() const = 0;  // in the pointer's pixels

  // The open window, for the scenario verbs that play through it; null without one.
  static Window* current() { return current_; }

protected:
  // Kept on this side of the module boundary, so the program and the module share one.
  static void setCurrent(Window* w);

private:
  static Window* current_;
};

}  // namespace wr

// What the window module exports: a new window, owned by the caller.
extern "C" wr::Window* wr_window_create();
