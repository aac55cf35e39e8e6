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
// Input delivery. Events read in poll() and wait() are held until the machine next
// moves one of its counters (a port access, an idle wait or a picture), and handed
// over in wake() at that exact point. That is where a headless script's `wait` lands
// too, so a recording (VPC_RECORD, recording.h) keyed to the same counters replays
// exactly. A pause, too, begins at such a point and holds the machine there; the
// screenshots taken meanwhile are recorded at it, and the releases the pause's end
// brings reach the machine there too.
//
// Closing the window ends the process with status 0; losing the display, or the
// window destroyed from outside, ends it at once with status 1 (display_loss.h). A
// recording ends with the same status (`exit 0`, `exit 1`) in either case; SIGINT,
// SIGTERM and SIGHUP end it too, with `exit 130`, `143` or `129`, and then end the
// process as the signal does (recording.h).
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

#include "io/quoted.h"
#include "vpc/hosts/headless/headless_script.h"
#include "vpc/hosts/host.h"
#include "vpc/hosts/keys/gamepad_keys.h"
#include "vpc/hosts/keys/key_policy.h"
#include "vpc/hosts/keys/scancodes.h"
#include "vpc/hosts/window/display_loss.h"
#include "vpc/hosts/window/placement.h"
#include "vpc/hosts/window/recording.h"
#include "vpc/hosts/window/renderer_choice.h"
#include "vpc/hosts/window/screenshots.h"
#include "vpc/hosts/window/window_picture.h"

namespace vpc {

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
constexpr int kFallbackRefreshHz = 60;
constexpr Uint32 kFocusWaitMs = 100;  // for the keyboard's lock keys at boot
constexpr const char* kGameTitle = "PebbleDriftSaga";
constexpr Uint64 kRecordingFlushSeconds = 1;
constexpr int kMaxMickeysPerLine = 32767;  // what a script's `mouse` line takes
constexpr int kGamepadLookMs = 8;          // how often a wait looks at a plugged-in gamepad
constexpr int kPausedLookMs = 250;         // and a pause, for a gamepad plugged in meanwhile
constexpr double kStickRange = 32767.0;    // SDL's axis values, each way

// The recording of the session, if any, kept up to the display's loss, ending as the
// process does.
Recording* recording_at_display_loss = nullptr;

void end_recording_at_display_loss(int status) {
  if (Recording* recording = recording_at_display_loss) {
    recording->end(counters(), status);
    recording->save();
  }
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

class WindowHost : public Host {
 public:
  explicit WindowHost(const Settings& settings)
      : aspect_(settings.aspect),
        screenshots_(settings.screenshots, settings.screenshots_refused),
        title_(window_title()),
        shown_screen_(kScreenBytes),
        shown_dac_(256 * 3) {
    // A recording that cannot be written is said before any window opens; its file is
    // made only once the window is open.
    if (!settings.record.empty()) {
      recording_ = std::make_unique<Recording>(settings.record, settings.profile_name);
      if (settings.lock_keys) recording_->lock_keys(*settings.lock_keys);
      std::string error = settings.record_refused;
      if (!error.empty()) error = io::quoted(settings.record) + ": " + error;
      if (error.empty()) error = recording_->check();
      if (!error.empty()) {
        std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
        std::exit(1);
      }
    }
    // Before SDL starts: the question put to OpenGL runs in a child of its own.
    const char* sdl_driver = SDL_getenv("SDL_RENDER_DRIVER");
    const RendererChoice choice =
        sdl_driver && *sdl_driver
            ? RendererChoice{std::strcmp(sdl_driver, "software") == 0, std::string("SDL_RENDER_DRIVER=") + sdl_driver}
            : choose_renderer(settings.renderer);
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
    if (recording_) open_recording();
    // After the renderer, for which SDL may have made the window anew.
    end_at_display_loss(window_, end_recording_at_display_loss);
    if (settings.verbose) std::fprintf(stderr, "window: renderer %s (%s)\n", picture_->name(), choice.reason.c_str());
    if (!scale_note.empty()) std::fputs(scale_note.c_str(), stderr);
    update_placement();

    SDL_DisplayMode mode;
    int refresh_hz = kFallbackRefreshHz;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      refresh_hz = mode.refresh_rate;
    refresh_ticks_ = SDL_GetPerformanceFrequency() / static_cast<Uint64>(refresh_hz);
  }

  ~WindowHost() override {
    recording_at_display_loss = nullptr;
    if (recording_ && !ended_) {
      recording_->finish(counters());
      save_recording();
    }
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
    if (recording_) recording_->lock_keys(flags);
    return flags;
  }

  void poll() override {
    if (!window_) return;
    if (recording_) recording_->seen(counters());  // where a signal would end it
    read_events();
    if (!held_.empty()) input_held();
    // A program that uses the mouse shows its own pointer: the host's would be a second.
    if (!host_cursor_hidden_ && host_mouse_in_use()) {
      SDL_ShowCursor(SDL_DISABLE);
      host_cursor_hidden_ = true;
    }
    Uint64 now = SDL_GetPerformanceCounter();
    if (now >= next_look_) {
      // Keep to the refresh grid; after a long stall start again from now.
      next_look_ += refresh_ticks_;
      if (next_look_ <= now) next_look_ = now + refresh_ticks_;
      present_changes();
    }
    save_recording_if_due(now);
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
    const size_t held_before = held_.size();
    for (Uint64 now = SDL_GetPerformanceCounter(); now < end; now = SDL_GetPerformanceCounter()) {
      // Rounded up: a wait a little long is paced off, one of no time is a spin.
      int ms = static_cast<int>(std::min<Uint64>((end - now) * 1000 / frequency + 1, 1000));
      if (!pads_.empty()) ms = std::min(ms, kGamepadLookMs);
      wait_for_events(ms);
      if (redraw_) present_changes();
      if (held_.size() > held_before) {
        input_held();
        return;
      }
    }
  }

  // A counter moved after input arrived: this is the point at which it reaches the machine.
  void wake() override {
    const Counters& now = counters();
    if (recording_) {
      ScriptCounter which = now.port_accesses == wake_at.port_accesses ? ScriptCounter::ports
                            : now.idles == wake_at.idles                ? ScriptCounter::idles
                                                                        : ScriptCounter::pictures;
      recording_->at(now, which);
    }
    wake_at = Counters{};
    std::vector<Input> inputs;
    inputs.swap(held_);
    for (const Input& input : inputs) deliver(input);
  }

 private:
  // What the player did, held until the machine's next counter step.
  struct Input {
    enum Kind { press, release, mouse_move, mouse_buttons, screenshot, pause } kind;
    const KeyScanCode* key = nullptr;
    int dx = 0, dy = 0;
    unsigned buttons = 0;
  };

  // A gamepad plugged in, and the keys it holds.
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    GamepadKeys keys;
    double x = 0, y = 0;  // its left stick
  };

  // The window is open: the recording's file is made now.
  void open_recording() {
    if (std::string error = recording_->open(); !error.empty()) {
      std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
      close();
      std::exit(1);
    }
    recording_at_display_loss = recording_.get();
    recording_->end_at_signals();  // Ctrl+C, SIGTERM and SIGHUP end it as a closed window does
  }

  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "window: %s: %s\n", what, SDL_GetError());
    close();
    std::exit(1);
  }

  void close() {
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
    const uint8_t* screen = host_screen_memory();
    uint8_t dac[256 * 3];
    host_dac(dac);
    bool whole = redraw_ || std::memcmp(dac, shown_dac_.data(), sizeof dac) != 0;
    int first = 0, last = kScreenHeight - 1;
    if (!whole) {
      auto row_differs = [&](int y) {
        return std::memcmp(screen + y * kScreenWidth, &shown_screen_[static_cast<size_t>(y) * kScreenWidth], kScreenWidth) != 0;
      };
      while (first < kScreenHeight && !row_differs(first)) ++first;
      if (first == kScreenHeight) return;  // a still screen costs nothing
      while (!row_differs(last)) --last;
    }
    redraw_ = false;
    std::memcpy(shown_screen_.data(), screen, kScreenBytes);
    std::memcpy(shown_dac_.data(), dac, sizeof dac);
    uint8_t rgb[256 * 3];
    for (int i = 0; i < 256 * 3; ++i) rgb[i] = dac_level_8_bits(dac[i]);
    picture_->show(shown_screen_.data(), rgb, placement_, first, last, whole);
  }

  void toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    update_placement();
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
        if (recording_) {
          recording_->end(counters(), 0);
          save_recording();
        }
        ended_ = true;
        close();
        std::fflush(stdout);
        std::exit(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) update_placement();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(event.key);
        break;
      case SDL_MOUSEMOTION:
        if (!keys_.paused()) move_mouse(event.motion.xrel, event.motion.yrel);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        unsigned bit = event.button.button == SDL_BUTTON_LEFT ? 1u
                       : event.button.button == SDL_BUTTON_RIGHT ? 2u
                       : event.button.button == SDL_BUTTON_MIDDLE ? 4u : 0u;
        buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
        if (bit && !keys_.paused()) send_buttons();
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
        if (Pad* pad = pad_of(event.cbutton.which)) {
          GamepadKeys::Button button;
          if (gamepad_button(event.cbutton.button, button)) {
            pad_events_.clear();
            pad->keys.button(button, event.type == SDL_CONTROLLERBUTTONDOWN, pad_events_);
            take_key_events();
          }
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (Pad* pad = pad_of(event.caxis.which)) {
          if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad->x = event.caxis.value / kStickRange;
          else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad->y = event.caxis.value / kStickRange;
          else break;
          pad_events_.clear();
          pad->keys.stick(pad->x, pad->y, pad_events_);
          take_key_events();
        }
        break;
      default:
        break;
    }
  }

  // The key policy decides what reaches the machine; a fullscreen toggle happens at
  // once, the rest waits for the machine's next counter step with the other input.
  void key(const SDL_KeyboardEvent& event) {
    const KeyScanCode* key = key_by_sdl_scancode(event.keysym.scancode);
    if (!key) return;
    outcomes_.clear();
    keys_.take({event.type == SDL_KEYDOWN ? KeyEvent::down : KeyEvent::up, key, event.repeat != 0,
                (event.keysym.mod & KMOD_CTRL) != 0},
               outcomes_);
    act_on_outcomes();
  }

  void take_key_events() {
    outcomes_.clear();
    for (const KeyEvent& event : pad_events_) keys_.take(event, outcomes_);
    act_on_outcomes();
  }

  void act_on_outcomes() {
    for (const KeyOutcome& outcome : outcomes_) {
      switch (outcome.kind) {
        case KeyOutcome::press:
        case KeyOutcome::repeat: held_.push_back(Input{Input::press, outcome.key}); break;
        case KeyOutcome::release: held_.push_back(Input{Input::release, outcome.key}); break;
        case KeyOutcome::fullscreen: toggle_fullscreen(); break;
        case KeyOutcome::screenshot: held_.push_back(Input{Input::screenshot}); break;
        case KeyOutcome::pause: held_.push_back(Input{Input::pause}); break;
        case KeyOutcome::resume: break;  // the pause's loop sees it end
      }
    }
  }

  void move_mouse(int dx_window, int dy_window) {
    int64_t dx = 0, dy = 0;
    pointer_.move(dx_window, dy_window, placement_, dx, dy);
    while (dx || dy) {
      int step_x = static_cast<int>(std::clamp<int64_t>(dx, -kMaxMickeysPerLine, kMaxMickeysPerLine));
      int step_y = static_cast<int>(std::clamp<int64_t>(dy, -kMaxMickeysPerLine, kMaxMickeysPerLine));
      // Motions held for the same counter step reach the machine, and the recording, as one.
      Input* last = held_.empty() || held_.back().kind != Input::mouse_move ? nullptr : &held_.back();
      if (last && std::abs(last->dx + step_x) <= kMaxMickeysPerLine && std::abs(last->dy + step_y) <= kMaxMickeysPerLine) {
        last->dx += step_x;
        last->dy += step_y;
      } else {
        held_.push_back(Input{Input::mouse_move, nullptr, step_x, step_y});
      }
      dx -= step_x;
      dy -= step_y;
    }
  }

  // The buttons as they are, when they differ from what the machine last had.
  void send_buttons() {
    if (buttons_ == buttons_sent_) return;
    buttons_sent_ = buttons_;
    held_.push_back(Input{Input::mouse_buttons, nullptr, 0, 0, buttons_});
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
      pad_events_.clear();
      pad->keys.release_all(pad_events_);
      take_key_events();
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

  // ---- Handing input over ----
  // Input waits for whichever counter moves first, and the machine stops waiting.
  void input_held() {
    const Counters& now = counters();
    wake_at.pictures = now.pictures + 1;
    wake_at.idles = now.idles + 1;
    wake_at.port_accesses = now.port_accesses + 1;
    host_input_waiting();
  }

  void deliver(const Input& input) {
    ScriptCommand done;  // the same as a script's line, for the recording
    switch (input.kind) {
      case Input::press:
        done.bytes.assign(input.key->make, input.key->make + input.key->make_length);
        break;
      case Input::release:
        done.bytes.assign(input.key->break_code, input.key->break_code + input.key->break_length);
        break;
      case Input::mouse_move:
        done.action = ScriptAction::mouse_move;
        done.dx = input.dx;
        done.dy = input.dy;
        host_mouse_motion(input.dx, input.dy);
        break;
      case Input::mouse_buttons:
        done.action = ScriptAction::mouse_buttons;
        done.count = input.buttons;
        host_mouse_buttons(input.buttons);
        break;
      case Input::screenshot:
        done.action = ScriptAction::screenshot;
        done.file = screenshots_.write();
        if (done.file.empty()) return;
        break;
      case Input::pause:
        hold_still();
        return;
    }
    for (uint8_t byte : done.bytes) host_queue_key_byte(byte);
    if (recording_) recording_->add(done);
  }

  // The pause: the machine stays at this counter step, its clock stopped, while the
  // window goes on (redrawn, resized, fullscreen, screenshots of the still picture)
  // until the pause keys come again. What the pause's end releases, and the mouse's
  // buttons if they changed, reach the machine here too.
  void hold_still() {
    host_pause_begins();
    SDL_SetWindowTitle(window_, (title_ + " (paused: " + kPauseKeys + ")").c_str());
    while (keys_.paused()) {
      wait_for_events(pads_.empty() ? kPausedLookMs : kGamepadLookMs);
      if (redraw_) present_changes();
      deliver_held();
      save_recording_if_due(SDL_GetPerformanceCounter());
    }
    SDL_SetWindowTitle(window_, title_.c_str());
    send_buttons();
    deliver_held();
    host_pause_ends();
  }

  void deliver_held() {
    std::vector<Input> inputs;
    inputs.swap(held_);
    for (const Input& input : inputs) deliver(input);
  }

  void save_recording_if_due(Uint64 now) {
    if (!recording_ || now < next_recording_save_) return;
    next_recording_save_ = now + kRecordingFlushSeconds * SDL_GetPerformanceFrequency();
    save_recording();
  }

  void save_recording() {
    std::string error = recording_->save();
    if (!error.empty() && !recording_failed_) {
      recording_failed_ = true;  // said once; later saves may succeed again
      std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
    }
  }

  bool aspect_;
  ScreenshotFolder screenshots_;
  std::string title_;
  std::vector<uint8_t> shown_screen_, shown_dac_;  // what the window shows now
  bool host_cursor_hidden_ = false;                 // over the window, once the program uses the mouse
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPicture> picture_;
  Placement placement_;
  bool redraw_ = true;
  bool fullscreen_ = false;
  Uint64 refresh_ticks_ = 0;
  Uint64 next_look_ = 0;
  std::vector<Input> held_;
  KeyPolicy keys_;
  std::vector<KeyOutcome> outcomes_;
  bool gamepads_on_ = false;
  std::vector<Pad> pads_;
  std::vector<KeyEvent> pad_events_;
  unsigned buttons_ = 0, buttons_sent_ = 0;
  PointerMotion pointer_;
  std::unique_ptr<Recording> recording_;
  Uint64 next_recording_save_ = 0;
  bool recording_failed_ = false;
  bool ended_ = false;
};

}  // namespace

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_window_host(const Settings& settings) { return std::make_unique<WindowHost>(settings); }

}  // namespace vpc
