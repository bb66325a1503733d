#include "render/SdlWindow.hpp"

#include <SDL2/SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Engine.hpp"
#include "physics/Pedal.hpp"
#include "physics/Vehicle.hpp"
#include "render/Gl.hpp"
#include "render/SoundOutput.hpp"
#include "render/UiRenderer.hpp"
#include "render/WorldRenderer.hpp"
#include "scene/Camera.hpp"
#include "scene/Ui.hpp"
#include "scene/UiHit.hpp"

namespace wr {

namespace {

SDL_Window* sdl(void* w) { return static_cast<SDL_Window*>(w); }

std::optional<Key> keyOf(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_W: return Key::W;
    case SDL_SCANCODE_A: return Key::A;
    case SDL_SCANCODE_S: return Key::S;
    case SDL_SCANCODE_D: return Key::D;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_RETURN: return Key::Enter;
    default: return std::nullopt;
  }
}

// The on-screen pedal of the vehicle being driven that a driving key stands for.
Pedal* pedalFor(const Engine& engine, Key k) {
  Vehicle* v = drivenVehicle(engine);
  if (!v || !v->keyboard) return nullptr;
  Handle<Pedal> p = k == Key::Up || k == Key::W      ? v->gasPedal
                    : k == Key::Down || k == Key::S  ? v->brakePedal
                    : k == Key::Left || k == Key::A  ? v->leftPedal
                    : k == Key::Right || k == Key::D ? v->rightPedal
                                                     : Handle<Pedal>();
  return p.get();
}

// Works the top-most usable control the scene binds to a key name, as a finger would.
void workBoundControl(const Engine& engine, const std::string& name) {
  UiHit control = uiKeyControl(engine, name);
  if (control.button)
    control.button->click();
  else if (control.toggle)
    control.toggle->toggle();
}

// A controller's stick rests a little off centre; beyond this it steers, scaled from 0.
constexpr float stickDeadZone = 0.2f;
constexpr float triggerDeadZone = 0.05f;

float beyond(float v, float dead) { return v <= dead ? 0.0f : (v - dead) / (1 - dead); }

}  // namespace

SdlWindow::SdlWindow() = default;

SdlWindow::~SdlWindow() {
  if (current() == this) setCurrent(nullptr);
  // The renderers free GL objects, so they go while the context still exists.
  sound_.reset();
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
  if (virtualPad_) SDL_JoystickClose(static_cast<SDL_Joystick*>(virtualPad_));
  ui_.reset();
  world_.reset();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(sdl(window_));
  if (window_ || context_) SDL_Quit();
}

bool SdlWindow::open(const Options& o, std::string& error) {
  options_ = o;
#ifndef __EMSCRIPTEN__
  // Asked with nothing to show on, the video drivers' probes print their own complaints.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "no display found";
    return false;
  }
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display (") + SDL_GetError() + ")";
    return false;
  }
  // Without a display SDL falls back to drawing nowhere; only a driver asked for by name counts.
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!std::getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
    error = "no display found";
    SDL_Quit();
    return false;
  }
  // Touches come as touches; without this each would also arrive as a mouse click.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  int width = o.width, height = o.height;
  if (o.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Made at the desktop's size from the start: without a window manager to enlarge it, a
    // full-screen window would keep its first size while SDL reports the desktop's.
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) width = mode.w, height = mode.h;
  }
  struct Try {
    int profile, major, minor;
    bool es;
  };
  for (Try t : {Try{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, Try{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}}) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, t.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, t.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, t.minor);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("Wheat Road", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) break;
    context_ = SDL_GL_CreateContext(sdl(window_));
    if (context_) {
      setGlIsEs(t.es);
      break;
    }
    SDL_DestroyWindow(sdl(window_));
    window_ = nullptr;
  }
  if (!window_ || !context_) {
    error = std::string("no OpenGL 3.3 or GLES 3.0 window (") + SDL_GetError() + ")";
    SDL_Quit();
    return false;
  }
  std::string missing;
  if (!loadGl(missing)) {
    error = "the GL driver lacks " + missing;
    return false;
  }
  // Runs of a fixed number of frames measure and test: they must not wait for the display.
  // A player's run waits for it, and never draws faster than it shows: some drivers accept
  // the wait and do not keep it (a virtual display has no refresh to wait for).
  SDL_GL_SetSwapInterval(o.frames < 0 ? 1 : 0);
  if (o.frames < 0) {
    SDL_DisplayMode mode;
    int hz = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    framePace_ = 1.0 / hz;
  }
  return true;
}

bool SdlWindow::attach(Engine& engine, std::string& error) {
  world_ = std::make_unique<WorldRenderer>(engine);
  if (!world_->init(error)) return false;
  ui_ = std::make_unique<UiRenderer>(engine);
  if (!ui_->init()) {
    error = "the UI could not start";
    return false;
  }
  // Controllers plugged in now or later arrive as device events; without the subsystem the
  // keyboard, mouse and touch still play.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    engine.log().write(std::string("window: no game controllers (") + SDL_GetError() + ")");
  sound_ = std::make_unique<SoundOutput>(engine);
  // A machine without sound still plays.
  if (!sound_->init()) {
    engine.log().warn("window: no sound output; playing silently");
    sound_.reset();
  }
  setCurrent(this);
  return true;
}

void SdlWindow::onKey(Engine& engine, int scancode, bool down) {
  auto code = SDL_Scancode(scancode);
  if (auto k = keyOf(code)) {
    down ? engine.input().pressKey(*k) : engine.input().releaseKey(*k);
    // A driving key also holds the pedal it stands for, as a finger would: the animal carts
    // only move while a pedal is pressed. The key lets go of the pedal it took, even if the
    // driven vehicle changed meanwhile.
    if (down) {
      if (Pedal* p = pedalFor(engine, *k)) {
        p->hold();
        keyPedals_[scancode] = p;
      }
    } else if (auto it = keyPedals_.find(scancode); it != keyPedals_.end()) {
      if (Pedal* p = it->second.get()) p->release();
      keyPedals_.erase(it);
    }
    return;
  }
  if (!down) return;
  // Other keys work the control the scene binds them to (Space the Work toggle, E Attach,
  // P Pause, and on the pause panel Resume), so a key does exactly what the finger does.
  std::string name = SDL_GetScancodeName(code);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  workBoundControl(engine, name);
}

void SdlWindow::onPadAdded(Engine& engine, int deviceIndex) {
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) {
    engine.log().write(std::string("window: a controller could not be opened: ") + SDL_GetError());
    return;
  }
  int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (pads_.count(id)) {  // reported twice (at start-up and as it was found): keep the first
    SDL_GameControllerClose(c);
    return;
  }
  pads_[id].controller = c;
  const char* name = SDL_GameControllerName(c);
  engine.log().write(std::string("window: controller connected: ") + (name ? name : "unnamed"));
}

// A pad pulled out lets go of everything it held, so the tractor does not drive on by itself.
void SdlWindow::onPadRemoved(Engine& engine, int instance) {
  auto it = pads_.find(instance);
  if (it == pads_.end()) return;
  letGoPad(engine, it->second);
  SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second.controller));
  pads_.erase(it);
  engine.log().write("window: controller disconnected");
}

// A works the implement, B couples, Start pauses, as Space, E and P do; Back is the back key;
// the d-pad steers and presses the pedals fully, as the arrows do.
void SdlWindow::onPadButton(Engine& engine, int instance, int button, bool down) {
  auto it = pads_.find(instance);
  if (it == pads_.end()) return;
  Pad& pad = it->second;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      if (down) workBoundControl(engine, "space");
      return;
    case SDL_CONTROLLER_BUTTON_B:
      if (down) workBoundControl(engine, "e");
      return;
    case SDL_CONTROLLER_BUTTON_START:
      if (down) workBoundControl(engine, "p");
      return;
    case SDL_CONTROLLER_BUTTON_BACK:
      if (down != pad.back) down ? engine.input().pressKey(Key::Escape) : engine.input().releaseKey(Key::Escape);
      pad.back = down;
      return;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: pad.dpad[PadGas] = down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: pad.dpad[PadBrake] = down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: pad.dpad[PadLeft] = down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: pad.dpad[PadRight] = down; break;
    default: return;
  }
  pressPadPedals(engine, pad);
}

// The left stick steers and the triggers are gas and brake, each pressing its pedal by how far
// it is pushed.
void SdlWindow::onPadAxis(Engine& engine, int instance, int axis, int value) {
  auto it = pads_.find(instance);
  if (it == pads_.end()) return;
  Pad& pad = it->second;
  const float v = std::clamp(float(value) / 32767.0f, -1.0f, 1.0f);
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      pad.analog[PadLeft] = beyond(-v, stickDeadZone);
      pad.analog[PadRight] = beyond(v, stickDeadZone);
      break;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: pad.analog[PadGas] = beyond(v, triggerDeadZone); break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: pad.analog[PadBrake] = beyond(v, triggerDeadZone); break;
    default: return;
  }
  pressPadPedals(engine, pad);
}

// Each slot holds the driven vehicle's pedal for it at the larger of the d-pad's and the
// stick's or trigger's amount; like a key, it lets go of the pedal it took.
void SdlWindow::pressPadPedals(Engine& engine, Pad& pad) {
  static constexpr Key keys[PadSlots] = {Key::Up, Key::Down, Key::Left, Key::Right};
  for (int s = 0; s < PadSlots; ++s) {
    const float amount = std::max(pad.dpad[s], pad.analog[s]);
    Pedal* want = amount > 0 ? pedalFor(engine, keys[s]) : nullptr;
    Pedal* had = pad.held[s].get();
    if (had && had != want) had->release();
    if (want) want->hold(amount);
    pad.held[s] = want ? Handle<Pedal>(want) : Handle<Pedal>();
  }
}

void SdlWindow::letGoPad(Engine& engine, Pad& pad) {
  for (int s = 0; s < PadSlots; ++s) pad.dpad[s] = pad.analog[s] = 0;
  pressPadPedals(engine, pad);
  if (pad.back) engine.input().releaseKey(Key::Escape);
  pad.back = false;
}

bool SdlWindow::pollEvents(Engine& engine, bool feedInput) {
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl(window_), &w, &h);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        // Keys and buttons let go while another window has them, so nothing stays held down.
        if (feedInput && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) letGo(engine);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (feedInput && !e.key.repeat) onKey(engine, e.key.keysym.scancode, e.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (feedInput && e.button.button == SDL_BUTTON_LEFT) {
          glm::vec2 p(e.button.x, e.button.y);
          engine.input().setPointer(p);
          ui_->pointer(0, p, e.type == SDL_MOUSEBUTTONDOWN, w, h);
        }
        break;
      case SDL_MOUSEMOTION:
        if (feedInput) {
          glm::vec2 p(e.motion.x, e.motion.y);
          engine.input().setPointer(p);
          if (e.motion.state & SDL_BUTTON_LMASK) ui_->pointer(0, p, true, w, h);
        }
        break;
      case SDL_CONTROLLERDEVICEADDED: onPadAdded(engine, e.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED: onPadRemoved(engine, e.cdevice.which); break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (feedInput) onPadButton(engine, e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (feedInput) onPadAxis(engine, e.caxis.which, e.caxis.axis, e.caxis.value);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        if (feedInput) {
          // Finger ids are 1 and up; 0 is the mouse.
          glm::vec2 p(e.tfinger.x * float(w), e.tfinger.y * float(h));
          ui_->pointer(int(e.tfinger.fingerId % 1000000) + 1, p, e.type != SDL_FINGERUP, w, h);
        }
        break;
      default: break;
    }
  }
  return !closed_;
}

void SdlWindow::draw(Engine& engine) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl(window_), &w, &h);
  // One view for the world and for the texts placed in it.
  const CameraView view = activeView(
      engine, viewers_.of(engine, [](GameObject& o) { return o.getComponent<Camera>() || o.getComponent<Vehicle>(); }));
  world_->draw(w, h, view);
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ui_->draw(w, h, view);
}

bool SdlWindow::present(Engine& engine, bool feedInput) {
  if (!pollEvents(engine, feedInput)) return false;
  draw(engine);
  if (sound_) sound_->update();
  SDL_GL_SwapWindow(sdl(window_));
  return true;
}

bool SdlWindow::frame(Engine& engine, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  long f = loop_.frames;
  if ((options_.frames >= 0 && f >= options_.frames) || engine.quitRequested() || stop) return false;
  if (!pollEvents(engine, true)) return false;
  auto now = Clock::now();
  // A stall (a dragged window, a slow disk) must not become one huge leap of the game.
  double dt = std::clamp(std::chrono::duration<double>(now - loop_.last).count(), 0.0, 0.1);
  loop_.last = now;
  if (options_.fixedDt > 0) dt = options_.fixedDt;
  if (options_.step)
    options_.step(engine, dt);
  else
    engine.step(dt);
  draw(engine);
  if (sound_) sound_->update();
  bool lastFrame = options_.frames >= 0 && f + 1 == options_.frames;
  if (lastFrame && !options_.screenshot.empty()) {
    std::string error;
    if (!writeScreenshot(options_.screenshot, error)) {
      std::cerr << "wheatroad: " << error << "\n";
      loop_.rc = 1;
    }
  }
  SDL_GL_SwapWindow(sdl(window_));
  ++loop_.frames;
  return true;
}

int SdlWindow::run(Engine& engine, const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  loop_ = Loop{};
  auto begin = Clock::now();
  loop_.last = begin;
#ifdef __EMSCRIPTEN__
  // The browser calls each frame just before it shows one; main never returns from here,
  // so the engine and the window live on for the page's lifetime.
  static struct {
    SdlWindow* window;
    Engine* engine;
    const std::atomic<bool>* stop;
  } loop;
  loop = {this, &engine, &stop};
  emscripten_set_main_loop_arg(
      [](void*) {
        if (!loop.window->frame(*loop.engine, *loop.stop)) emscripten_cancel_main_loop();
      },
      nullptr, 0, true);
#else
  for (auto start = Clock::now(); frame(engine, stop); start = Clock::now())
    if (framePace_ > 0)
      std::this_thread::sleep_until(
          start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(framePace_)));
#endif
  double wall = std::chrono::duration<double>(Clock::now() - begin).count();
  // A run without a frame count shows what it ended on.
  if (options_.frames < 0 && !options_.screenshot.empty()) {
    std::string error;
    if (!screenshotNow(engine, options_.screenshot, error)) {
      std::cerr << "wheatroad: " << error << "\n";
      loop_.rc = 1;
    }
  }
  fps_ = wall > 0 ? double(loop_.frames) / wall : 0;
  if (options_.frames >= 0)
    std::cout << "window: " << loop_.frames << " frames in " << wall << " s, " << int(fps_ + 0.5) << " fps, "
              << world_->drawCalls() << " draw calls a frame" << std::endl;
  return loop_.rc;
}

void SdlWindow::letGo(Engine& engine) {
  ui_->releaseAll();
  for (int k = 0; k < int(Key::Count); ++k)
    if (engine.input().key(Key(k))) engine.input().releaseKey(Key(k));
  for (auto& [code, pedal] : keyPedals_)
    if (Pedal* p = pedal.get()) p->release();
  keyPedals_.clear();
  for (auto& [id, pad] : pads_) letGoPad(engine, pad);
}

bool SdlWindow::sendKey(Engine& engine, const std::string& name, bool down) {
  SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
  if (code == SDL_SCANCODE_UNKNOWN) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(sdl(window_));
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  SDL_PushEvent(&e);
  pollEvents(engine, true);
  return true;
}

void SdlWindow::sendPointer(Engine& engine, int id, glm::vec2 px, bool down) {
  SDL_Event e{};
  if (id == 0) {
    // A mouse comes to the place before it presses there.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = SDL_GetWindowID(sdl(window_));
    move.motion.x = int(px.x);
    move.motion.y = int(px.y);
    SDL_PushEvent(&move);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = move.motion.windowID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = int(px.x);
    e.button.y = int(px.y);
  } else {
    glm::vec2 s = size();
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    e.tfinger.fingerId = id - 1;
    e.tfinger.x = px.x / s.x;
    e.tfinger.y = px.y / s.y;
    e.tfinger.pressure = down ? 1.0f : 0.0f;
  }
  SDL_PushEvent(&e);
  pollEvents(engine, true);
}

void SdlWindow::sendFocusLost(Engine& engine) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(sdl(window_));
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  pollEvents(engine, true);
}

namespace {
SDL_Joystick* joy(void* j) { return static_cast<SDL_Joystick*>(j); }

// A pad's control is worked only when its name is known and a pad is plugged in.
bool padReady(const void* pad, bool known, const std::string& unknown, std::string& error) {
  if (!known)
    error = unknown;
  else if (!pad)
    error = "no pad is connected (`pad connect` first)";
  return known && pad;
}
}  // namespace

bool SdlWindow::connectPad(Engine& engine, std::string& error) {
  if (virtualPad_) {
    error = "a pad is already connected";
    return false;
  }
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Virtual pad";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0 || !(virtualPad_ = SDL_JoystickOpen(index))) {
    error = std::string("no virtual pad (") + SDL_GetError() + ")";
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    return false;
  }
  pollEvents(engine, true);
  return true;
}

bool SdlWindow::disconnectPad(Engine& engine, std::string& error) {
  if (!virtualPad_) {
    error = "no pad is connected";
    return false;
  }
  const SDL_JoystickID id = SDL_JoystickInstanceID(joy(virtualPad_));
  SDL_JoystickClose(joy(virtualPad_));
  virtualPad_ = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  pollEvents(engine, true);
  return true;
}

bool SdlWindow::sendPadButton(Engine& engine, const std::string& name, bool down, std::string& error) {
  SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
  if (!padReady(virtualPad_, b != SDL_CONTROLLER_BUTTON_INVALID,
                "unknown pad button `" + name + "` (a, b, x, y, back, start, dpup, dpdown, dpleft, dpright...)", error))
    return false;
  SDL_JoystickSetVirtualButton(joy(virtualPad_), b, down ? SDL_PRESSED : SDL_RELEASED);
  pollEvents(engine, true);
  return true;
}

bool SdlWindow::sendPadAxis(Engine& engine, const std::string& name, float value, std::string& error) {
  SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name.c_str());
  if (!padReady(virtualPad_, a != SDL_CONTROLLER_AXIS_INVALID,
                "unknown pad axis `" + name + "` (leftx, lefty, rightx, righty, lefttrigger, righttrigger)", error))
    return false;
  // A virtual joystick's axes run -32768..32767 whatever they are; the controller API maps a
  // trigger's full travel from that whole range, as a real pad's driver reports it.
  const bool trigger = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  float v = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
  Sint16 raw = Sint16(std::lround(trigger ? v * 65535.0f - 32768.0f : v * 32767.0f));
  SDL_JoystickSetVirtualAxis(joy(virtualPad_), a, raw);
  pollEvents(engine, true);
  return true;
}

glm::vec2 SdlWindow::size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl(window_), &w, &h);
  return {float(w), float(h)};
}

SdlWindow::DrawCalls SdlWindow::drawCalls() const {
  if (!world_ || !ui_) return {};
  return {world_->drawCalls(), world_->callsAllowed(), ui_->drawCalls(), ui_->texturesUsed()};
}

bool SdlWindow::screenshotNow(Engine& engine, const std::string& file, std::string& error) {
  pollEvents(engine, false);
  draw(engine);
  bool ok = writeScreenshot(file, error);
  SDL_GL_SwapWindow(sdl(window_));
  return ok;
}

bool SdlWindow::writeScreenshot(const std::string& file, std::string& error) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl(window_), &w, &h);
  std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's rows run bottom-up; a PNG's top-down.
  std::vector<unsigned char> flipped(pixels.size());
  size_t row = size_t(w) * 4;
  for (int y = 0; y < h; ++y) std::copy_n(&pixels[size_t(h - 1 - y) * row], row, &flipped[size_t(y) * row]);
  for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  if (!stbi_write_png(file.c_str(), w, h, 4, flipped.data(), int(row))) {
    error = "cannot write the screenshot " + file;
    return false;
  }
  return true;
}

}  // namespace wr

extern "C" wr::Window* wr_window_create() { return new wr::SdlWindow(); }
