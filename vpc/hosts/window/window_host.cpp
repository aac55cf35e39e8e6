// The window host (SDL2): the machine's monitor, keyboard, mouse and gamepads in a
// window, and the few keys the host keeps for itself (vpc/hosts/keys/key_policy.h).
//
// Picture. The screen memory goes through the DAC into a streaming texture, drawn
// where placement.h puts it (4:3 by default, at whole-number scales), by the renderer
// that costs least here (renderer_choice.h). The host looks for a new picture once a
// display refresh, and uploads and presents only when the screen memory or the DAC
// differs from what the window last showed, or the window was exposed, resized or
// toggled: a still screen costs no drawing.
//
// Keys. Alt+Enter toggles fullscreen (the desktop's size); Ctrl+F5 writes a screenshot
// (screenshots.h); Alt+Pause holds the machine still, with "(paused: Alt+Pause)" in
// the window's title, until it is pressed again. Every other key becomes set-1
// scan-code bytes through vpc/hosts/keys/scancodes, typematic repeats as repeated
// make codes. Gamepads (SDL's game controllers, plugged in at any time) play as the
// arrow keys, Enter and Escape (vpc/hosts/keys/gamepad_keys.h), unless VPC_GAMEPAD=0.
//
// Waiting. When the machine has nothing to do it waits in the window in one piece
// (SDL_WaitEventTimeout), which any input ends at once. While a gamepad is plugged
// in the wait looks at it every few milliseconds, as SDL's gamepads have nothing to
// wait on.
//
// The machine calls the window only at its boundaries (host.h): poll() reads SDL's
// events into the front end (vpc/hosts/common/front_end.h), which hands them to the
// machine as a step just after the boundary, and shows a new picture about once a
// display refresh; wait() waits for the time asked or the next event. So nothing of
// the window runs inside an interrupt handler or a copy of the program's, and the
// input reaches the machine where a replay of the recording (VPC_RECORD) gives it too.
// A pause (Alt+Pause) is the machine's state: it holds still at its boundary, calling
// only wait() and poll(), while the window goes on (redrawn, resized, fullscreen,
// screenshots of the still picture) until the pause keys come again.
//
// Closing the window asks the machine to end the program at its next boundary (with
// status 0, or the program's own way if it asks: vpc::close_requested); losing the
// display, or the window destroyed from outside, ends the process at once with status
// 1 (display_loss.h). A recording ends with the same (`close`, `exit 1`).
#include <SDL.h>
#include <errno.h>  // program_invocation_short_name: the window is named after the program
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vpc/hosts/common/front_end.h"
#include "vpc/hosts/common/recording.h"
#include "vpc/hosts/host.h"
#include "vpc/hosts/keys/gamepad_keys.h"
#include "vpc/hosts/keys/key_policy.h"
#include "vpc/hosts/keys/scancodes.h"
#include "vpc/hosts/window/display_loss.h"
#include "vpc/machine/program.h"
#include "vpc/hosts/window/renderer_choice.h"
#include "vpc/hosts/window/screenshots.h"
#include "vpc/hosts/window/window_picture.h"
#include "vpc/hosts/window/window_sound.h"

namespace vpc {

namespace {

constexpr int kFallbackRefreshHz = 60;
constexpr Uint32 kFocusWaitMs = 100;  // for the keyboard's lock keys at boot
constexpr const char* kGameTitle = "PebbleDriftSaga";
constexpr int kGamepadLookMs = 8;          // how often a wait looks at a plugged-in gamepad
constexpr double kStickRange = 32767.0;    // SDL's axis values, each way

// The front end of the window, kept up to the display's loss, which ends the process.
FrontEnd* front_end_at_display_loss = nullptr;

void end_recording_at_display_loss(int status) {
  if (FrontEnd* front = front_end_at_display_loss) front->end_recording(status);
}

// The window is named after the program it shows: the game by its title, any other
// program (an example, a program made with the library) by its own name.
std::string window_title() {
  const char* name = program_invocation_short_name;
  if (std::strcmp(name, "pebbledriftsaga") == 0 || *name == '\0') return kGameTitle;
  return name;
}

// The buttons of SDL's game controller that play, and what they are to GamepadKeys.
bool gamepad_button(Uint8 sdl_button, GamepadKeys::Button& button) {
  switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A: button = GamepadKeys::a; return true;
    case SDL_CONTROLLER_BUTTON_B: button = GamepadKeys::b; return true;
    case SDL_CONTROLLER_BUTTON_START: button = GamepadKeys::start; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: button = GamepadKeys::dpad_up; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: button = GamepadKeys::dpad_down; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: button = GamepadKeys::dpad_left; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: button = GamepadKeys::dpad_right; return true;
    default: return false;
  }
}

class WindowHost : public Host, public FrontEndScreen {
 public:
  explicit WindowHost(const Settings& settings)
      : aspect_(settings.aspect), screenshots_(settings.screenshots), title_(window_title()) {
    // A recording that cannot be written is said before any window opens.
    std::unique_ptr<Recording> recording;
    if (!settings.record.empty()) {
      recording = std::make_unique<Recording>(settings.record, settings.profile_name);
      if (settings.lock_keys) recording->lock_keys(*settings.lock_keys);
      std::string error = recording->open();
      if (!error.empty()) {
        std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
        std::exit(1);
      }
    }
    // Before SDL starts: the question put to OpenGL runs in a child of its own, for a
    // program that asks for it (the game) or a VPC_RENDERER that does.
    const char* sdl_driver = SDL_getenv("SDL_RENDER_DRIVER");
    const std::string renderer =
        !settings.renderer.empty() ? settings.renderer : program_options().choose_renderer ? "auto" : "";
    const RendererChoice choice =
        sdl_driver && *sdl_driver
            ? RendererChoice{std::strcmp(sdl_driver, "software") == 0, std::string("SDL_RENDER_DRIVER=") + sdl_driver}
        : renderer.empty() ? RendererChoice{false, "SDL's own choice"}
                           : choose_renderer(renderer);
    // The program installs its own SIGINT handler; SDL must not take it over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The software renderer draws into the window's own framebuffer, not an OpenGL texture.
    if (choice.software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The host looks at its gamepads itself: SDL doing it for every event would make
    // each of its waits a loop of millisecond sleeps while one is plugged in.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) fail("cannot start SDL video");
    // Without a display SDL falls back to drivers that draw where nobody sees: a
    // window nobody sees is no window, unless SDL_VIDEODRIVER asked for one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(requested && SDL_strcasecmp(requested, driver) == 0)) {
      SDL_SetError("no display (SDL found only its %s driver); set DISPLAY, or VPC_HOST=headless", driver);
      fail("cannot open a window");
    }
    // A gamepad is a pleasure, not a need: without SDL's, the keyboard plays.
    gamepads_on_ = settings.gamepad && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    std::string scale_note;
    const AreaSize size = window_size(opening_scale_for(settings.scale, scale_note), aspect_);
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window_) fail("cannot open a window");
    picture_ = WindowPicture::make(window_, choice.software);
    if (!picture_) fail("cannot draw in the window");
    front_ = std::make_unique<FrontEnd>(*this, gamepads_on_, std::move(recording));
    front_end_at_display_loss = front_.get();
    // After the renderer, for which SDL may have made the window anew.
    if (program_options().end_at_display_loss) end_at_display_loss(window_, end_recording_at_display_loss);
    if (settings.verbose) std::fprintf(stderr, "window: renderer %s (%s)\n", picture_->name(), choice.reason.c_str());
    if (!scale_note.empty()) std::fputs(scale_note.c_str(), stderr);
    update_placement();

    SDL_DisplayMode mode;
    int refresh_hz = kFallbackRefreshHz;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      refresh_hz = mode.refresh_rate;
    refresh_ticks_ = SDL_GetPerformanceFrequency() / static_cast<Uint64>(refresh_hz);
    // A sound device is a pleasure too: without one, the program plays on silently
    // (window_sound.h). After the renderer's line, which comes first.
    sound_ = std::make_unique<WindowSound>(settings.sound, settings.verbose);
  }

  ~WindowHost() override {
    front_end_at_display_loss = nullptr;
    if (front_) front_->finish_recording();
    close();
  }

  // The keyboard's Caps, Num and Scroll Lock as the BIOS finds them at boot. SDL
  // learns them when the window first has the keyboard's focus (on X11 it reads them
  // then), so this waits a little for that focus; pumping leaves the events queued.
  uint8_t lock_keys() override {
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < kFocusWaitMs;) {
      SDL_PumpEvents();
      if (SDL_GetKeyboardFocus() == window_) break;
      SDL_Delay(2);
    }
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t flags = static_cast<uint8_t>((mod & KMOD_CAPS ? 0x40 : 0) | (mod & KMOD_NUM ? 0x20 : 0) |
                                         (mod & KMOD_SCROLL ? 0x10 : 0));
    front_->lock_keys(flags);
    return flags;
  }

  void poll() override {
    if (!window_) return;
    read_events();
    front_->at_boundary();
    sound_->take(host_paused());
    // A program that uses the mouse shows its own pointer: the host's would be a second.
    if (!host_cursor_hidden_ && host_mouse_in_use()) {
      SDL_ShowCursor(SDL_DISABLE);
      host_cursor_hidden_ = true;
    }
    Uint64 now = SDL_GetPerformanceCounter();
    if (now >= next_look_ || redraw_) {
      // Keep to the refresh grid; after a long stall start again from now.
      next_look_ += refresh_ticks_;
      if (next_look_ <= now) next_look_ = now + refresh_ticks_;
      present_changes();
    }
  }

  // The machine waits: until then, or until the player does something. The window
  // meanwhile redraws what needs it (it was uncovered, resized).
  void wait(uint64_t ns) override {
    if (!window_) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
      return;
    }
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 end = SDL_GetPerformanceCounter() + ns * frequency / 1000000000u;
    for (Uint64 now = SDL_GetPerformanceCounter(); now < end; now = SDL_GetPerformanceCounter()) {
      // Rounded up: a wait a little long is paced off, one of no time is a spin.
      int ms = static_cast<int>(std::min<Uint64>((end - now) * 1000 / frequency + 1, 1000));
      if (!pads_.empty()) ms = std::min(ms, kGamepadLookMs);
      wait_for_events(ms);
      if (redraw_) present_changes();
      if (front_->input_waiting()) return;
    }
  }

  // ---- What the front end asks of the window ----
  void toggle_fullscreen() override {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    update_placement();
  }

  void show_paused(bool paused) override {
    SDL_SetWindowTitle(window_, paused ? (title_ + " (paused: " + kPauseKeys + ")").c_str() : title_.c_str());
    redraw_ = true;
  }

  std::string save_screenshot(const uint8_t rgb[320 * 200 * 3]) override { return screenshots_.write(rgb); }

 private:
  // A gamepad plugged in: SDL's controller and the front end's number for it.
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    double x = 0, y = 0;  // its left stick
  };

  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "window: %s: %s\n", what, SDL_GetError());
    close();
    std::exit(1);
  }

  void close() {
    sound_.reset();
    for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
    pads_.clear();
    picture_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
  }

  // The scale the window opens at, for the desktop's usable area; a VPC_SCALE that
  // does not fit leaves a note, said after the renderer's line.
  int opening_scale_for(int asked, std::string& note) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    const int scale = opening_scale(asked, usable.w, usable.h, aspect_);
    if (asked > 0 && scale != asked) {
      char text[160];
      std::snprintf(text, sizeof text, "window: VPC_SCALE=%d does not fit the desktop (%d x %d usable): using scale %d\n",
                    asked, usable.w, usable.h, scale);
      note = text;
    }
    return scale;
  }

  // ---- The picture ----
  void update_placement() {
    int width = 0, height = 0;
    picture_->resized();
    picture_->output_size(width, height);
    placement_ = place_picture(width, height, aspect_);
    redraw_ = true;
  }

  // Shows the screen where it differs from what the window shows: the band of rows
  // that changed, or all of it after a change of the DAC or the window.
  void present_changes() {
    const bool whole = redraw_;
    ScreenPart part;
    if (!front_->changed(part, whole)) return;  // a still screen costs nothing
    redraw_ = false;
    uint8_t dac[256 * 3], rgb[256 * 3];
    host_dac(dac);
    for (int i = 0; i < 256 * 3; ++i) rgb[i] = dac_level_8_bits(dac[i]);
    const bool all = whole || (part.top == 0 && part.bottom == kShownHeight - 1 && part.left == 0 &&
                               part.right == kShownWidth - 1);
    picture_->show(host_screen_memory(), rgb, placement_, part.top, part.bottom, all);
  }

  // ---- Events ----
  void read_events() {
    if (gamepads_on_) SDL_GameControllerUpdate();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
  }

  // Up to `ms` milliseconds for the next event, and then whatever else is there.
  void wait_for_events(int ms) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms)) handle(event);
    read_events();
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        front_->close();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) update_placement();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (const KeyScanCode* key = key_by_sdl_scancode(event.key.keysym.scancode))
          front_->key({event.type == SDL_KEYDOWN ? KeyEvent::down : KeyEvent::up, key, event.key.repeat != 0,
                       (event.key.keysym.mod & KMOD_CTRL) != 0});
        break;
      case SDL_MOUSEMOTION:
        front_->mouse_motion(event.motion.xrel, event.motion.yrel, placement_);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        unsigned bit = event.button.button == SDL_BUTTON_LEFT ? 1u
                       : event.button.button == SDL_BUTTON_RIGHT ? 2u
                       : event.button.button == SDL_BUTTON_MIDDLE ? 4u : 0u;
        buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
        if (bit) front_->mouse_buttons(buttons_);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        plug_in(event.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        unplug(event.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (pad_of(event.cbutton.which)) {
          GamepadKeys::Button button;
          if (gamepad_button(event.cbutton.button, button))
            front_->gamepad_button(event.cbutton.which, button, event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (Pad* pad = pad_of(event.caxis.which)) {
          if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad->x = event.caxis.value / kStickRange;
          else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad->y = event.caxis.value / kStickRange;
          else break;
          front_->gamepad_stick(event.caxis.which, pad->x, pad->y);
        }
        break;
      default:
        break;
    }
  }

  // ---- Gamepads ----
  void plug_in(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (pad_of(id)) {  // SDL may tell of a pad twice: the one opened first stays
      SDL_GameControllerClose(controller);
      return;
    }
    Pad pad;
    pad.controller = controller;
    pad.id = id;
    pads_.push_back(pad);
  }

  void unplug(SDL_JoystickID id) {
    for (auto pad = pads_.begin(); pad != pads_.end(); ++pad) {
      if (pad->id != id) continue;
      front_->gamepad_gone(id);
      SDL_GameControllerClose(pad->controller);
      pads_.erase(pad);
      return;
    }
  }

  Pad* pad_of(SDL_JoystickID id) {
    for (Pad& pad : pads_)
      if (pad.id == id) return &pad;
    return nullptr;
  }

  bool aspect_;
  ScreenshotFolder screenshots_;
  std::string title_;
  bool host_cursor_hidden_ = false;  // over the window, once the program uses the mouse
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPicture> picture_;
  std::unique_ptr<FrontEnd> front_;
  std::unique_ptr<WindowSound> sound_;
  Placement placement_;
  bool redraw_ = true;
  bool fullscreen_ = false;
  Uint64 refresh_ticks_ = 0;
  Uint64 next_look_ = 0;
  bool gamepads_on_ = false;
  std::vector<Pad> pads_;
  unsigned buttons_ = 0;
};

}  // namespace

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_window_host(const Settings& settings) { return std::make_unique<WindowHost>(settings); }

}  // namespace vpc
