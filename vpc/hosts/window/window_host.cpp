// The window host (SDL2): the machine's monitor, keyboard, mouse and gamepads in a
// window, and the few keys the host keeps for itself (vpc/hosts/keys/key_policy.h).
//
// Picture. The screen memory goes through the DAC into the window, drawn where and as
// placement.h puts it (4:3 sharp blocks filling the window by default), by the
// renderer that costs least here (renderer_choice.h), with the overlay's cards over it
// (overlay.h: "Paused", a screenshot's name and folder, the host's keys). The host
// looks for a new picture once a display refresh, and draws only when the screen
// memory or the DAC differs from what the window last showed, the cards changed, or
// the window was exposed, resized or toggled: a still screen costs no drawing.
//
// The window opens at the largest scale whose window and frame fit the desktop's usable
// area (its panels left out), asks the window manager to keep its shape as it is
// resized (window_shape.h), and hides the host's pointer over the picture and in
// fullscreen: the game has no pointer, and a program that uses the mouse draws its own.
//
// Keys. Alt+Enter toggles fullscreen (the desktop's size); Ctrl+F5 writes a screenshot
// (screenshots.h); Alt+Pause holds the machine still, with "(paused: Alt+Pause)" in
// the window's title, until it is pressed again; F12 shows the host's keys. Every
// other key becomes set-1 scan-code bytes through vpc/hosts/keys/scancodes, typematic
// repeats as repeated make codes, played as VPC_KEYS maps them (key_map.h). Gamepads
// (SDL's game controllers, plugged in at any time) play as the arrow keys, Enter and
// Escape, or as VPC_KEYS says (vpc/hosts/keys/gamepad_keys.h), unless VPC_GAMEPAD=0.
//
// Waiting. When the machine has nothing to do it waits in the window in one piece
// (event_wait.h), which any input ends at once. While a gamepad is plugged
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
// 1 (display_loss.h). A recording ends with the same (`close`, `exit 1`); SIGINT,
// SIGTERM and SIGHUP end it too, with `exit 130`, `143` or `129`, and then end the
// process as the signal does (vpc/hosts/common/recording.h).
#include <SDL.h>
#include <errno.h>  // program_invocation_short_name: the window is named after the program
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "io/quoted.h"
#include "vpc/hosts/common/front_end.h"
#include "vpc/hosts/common/overlay.h"
#include "vpc/hosts/common/recording.h"
#include "vpc/hosts/host.h"
#include "vpc/hosts/keys/gamepad_keys.h"
#include "vpc/hosts/keys/key_map.h"
#include "vpc/hosts/keys/key_policy.h"
#include "vpc/hosts/keys/scancodes.h"
#include "vpc/hosts/window/display_loss.h"
#include "vpc/hosts/window/event_wait.h"
#include "vpc/machine/program.h"
#include "vpc/hosts/window/renderer_choice.h"
#include "vpc/hosts/window/screenshots.h"
#include "vpc/hosts/window/window_host.h"
#include "vpc/hosts/window/window_picture.h"
#include "vpc/hosts/window/window_shape.h"
#include "vpc/hosts/window/window_sound.h"

namespace vpc {

namespace {

constexpr int kFallbackRefreshHz = 60;
constexpr Uint32 kFocusWaitMs = 100;  // for the keyboard's lock keys at boot
constexpr int kGamepadLookMs = 8;          // how often a wait looks at a plugged-in gamepad
constexpr double kStickRange = 32767.0;    // SDL's axis values, each way
constexpr Uint64 kFrameFitMs = 1000;       // how long after the window shows its frame is looked for

// The front end of the window, kept up to the display's loss, which ends the process.
FrontEnd* front_end_at_display_loss = nullptr;

void end_recording_at_display_loss(int status) {
  if (FrontEnd* front = front_end_at_display_loss) front->end_recording(status);
}

// The window is named after the program it shows: by the title the program gave
// itself (screen_set_app_title: the game's "PebbleDriftSaga"), or by its own name.
std::string window_title() {
  if (const char* title = program_title(); title && *title) return title;
  const char* name = program_invocation_short_name;
  return *name ? name : "zeq";
}

// The buttons of SDL's game controller that play, and what they are to GamepadKeys.
bool gamepad_button(Uint8 sdl_button, GamepadKeys::Button& button) {
  switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A: button = GamepadKeys::a; return true;
    case SDL_CONTROLLER_BUTTON_B: button = GamepadKeys::b; return true;
    case SDL_CONTROLLER_BUTTON_X: button = GamepadKeys::x; return true;
    case SDL_CONTROLLER_BUTTON_Y: button = GamepadKeys::y; return true;
    case SDL_CONTROLLER_BUTTON_START: button = GamepadKeys::start; return true;
    case SDL_CONTROLLER_BUTTON_BACK: button = GamepadKeys::back; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: button = GamepadKeys::left_shoulder; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: button = GamepadKeys::right_shoulder; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: button = GamepadKeys::dpad_up; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: button = GamepadKeys::dpad_down; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: button = GamepadKeys::dpad_left; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: button = GamepadKeys::dpad_right; return true;
    default: return false;
  }
}

class WindowHost : public Host, public FrontEndScreen {
 public:
  WindowHost(const Settings& machine, const WindowSettings& settings)
      : rule_{settings.player.aspect, settings.player.scaling},
        screenshots_(settings.screenshots, settings.screenshots_refused),
        title_(window_title()),
        overlay_("The window's own keys") {
    // A recording that cannot be written is said before any window opens; its file is
    // made only once the window is open.
    std::unique_ptr<Recording> recording;
    if (!settings.record.empty()) {
      recording = std::make_unique<Recording>(settings.record, machine.profile_name);
      if (machine.lock_keys) recording->lock_keys(*machine.lock_keys);
      std::string error = settings.record_refused;
      if (!error.empty()) error = io::quoted(settings.record) + ": " + error;
      if (error.empty()) error = recording->check();
      if (!error.empty()) {
        std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
        std::exit(1);
      }
    }
    // Begun before SDL starts: where the question must be put to OpenGL (for a program
    // that asks for it, the game, or a VPC_RENDERER that does, and once a display), a
    // child of its own puts it while SDL starts here.
    const char* sdl_driver = SDL_getenv("SDL_RENDER_DRIVER");
    const std::string renderer =
        !settings.renderer.empty() ? settings.renderer : program_options().choose_renderer ? "auto" : "";
    std::optional<RendererQuestion> question;
    if (!(sdl_driver && *sdl_driver) && !renderer.empty()) question.emplace(renderer);
    // The program installs its own SIGINT handler; SDL must not take it over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
    const RendererChoice choice =
        sdl_driver && *sdl_driver
            ? RendererChoice{std::strcmp(sdl_driver, "software") == 0, std::string("SDL_RENDER_DRIVER=") + sdl_driver}
        : question ? question->answer()
                   : RendererChoice{false, "SDL's own choice"};
    // The software renderer draws into the window's own framebuffer, not an OpenGL texture.
    if (choice.software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A gamepad is a pleasure, not a need: without SDL's, the keyboard plays.
    gamepads_on_ = settings.player.gamepad && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    asked_scale_ = settings.scale;
    if (SDL_GetDisplayUsableBounds(0, &usable_) != 0) usable_ = SDL_Rect{0, 0, 0, 0};
    scale_ = opening_scale(asked_scale_, usable_.w, usable_.h, rule_);
    const AreaSize size = window_size(scale_, rule_);
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window_) fail("cannot open a window");
    picture_ = WindowPicture::make(window_, choice.software);
    if (!picture_) fail("cannot draw in the window");
    if (recording) open_recording(*recording);
    front_ = std::make_unique<FrontEnd>(*this, gamepads_on_, std::move(recording));
    front_end_at_display_loss = front_.get();
    KeyMap keys;
    KeyMap::parse(settings.player.keys, keys);  // checked with the settings
    if (!settings.player.keys.empty()) front_->map_keys(keys);
    // After the renderer, for which SDL may have made the window anew.
    if (program_options().end_at_display_loss) end_at_display_loss(window_, end_recording_at_display_loss);
    events_ = std::make_unique<EventWait>(window_);
    if (machine.verbose) std::fprintf(stderr, "window: renderer %s (%s)\n", picture_->name(), choice.reason.c_str());
    keep_shape();
    SDL_ShowWindow(window_);
    shown_at_ = SDL_GetTicks64();
    fit_to_frame();
    if (asked_scale_ > 0 && scale_ != asked_scale_) say_scale_lowered();
    update_placement();

    SDL_DisplayMode mode;
    int refresh_hz = kFallbackRefreshHz;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      refresh_hz = mode.refresh_rate;
    refresh_ticks_ = SDL_GetPerformanceFrequency() / static_cast<Uint64>(refresh_hz);
    events_interval_ = SDL_GetPerformanceFrequency() / 1000;
    // A sound device is a pleasure too: without one, the program plays on silently
    // (window_sound.h). After the renderer's line, which comes first.
    sound_ = std::make_unique<WindowSound>(settings.player.sound, machine.verbose);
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
    // A poll right after a wait finds SDL's events read already: the wait ended on them.
    if (SDL_GetPerformanceCounter() - events_read_at_ >= events_interval_) read_events();
    front_->at_boundary();
    sound_->take(host_paused());
    if (program_title() != title_given_) {  // the program named itself
      title_given_ = program_title();
      title_ = window_title();
      show_paused(front_->paused());
    }
    if (frame_unknown_ && SDL_GetTicks64() - shown_at_ < kFrameFitMs) fit_to_frame();
    show_cursor_where_wanted();
    if (overlay_.update(seconds())) {
      cards_ = overlay_.layout(placement_);
      redraw_ = true;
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
      // The screenshot's card goes on time, even while the machine holds still.
      const double card_goes = overlay_.next_change() - seconds();
      if (card_goes < 1) ms = std::clamp(static_cast<int>(card_goes * 1000) + 1, 1, ms);
      wait_for_events(ms);
      if (overlay_.update(seconds())) {
        cards_ = overlay_.layout(placement_);
        redraw_ = true;
      }
      if (redraw_) present_changes();
      if (front_->input_waiting()) return;
    }
  }

  // ---- What the front end asks of the window ----
  void toggle_fullscreen() override {
    fullscreen_ = !fullscreen_;
    // The window manager lets a fullscreen window be the screen's shape.
    if (fullscreen_) keep_window_shape(window_, 0, 0);
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen_) keep_shape();
    update_placement();
  }

  void show_paused(bool paused) override {
    SDL_SetWindowTitle(window_, paused ? (title_ + " (paused: " + kPauseKeys + ")").c_str() : title_.c_str());
    overlay_.set_paused(paused);
  }

  void toggle_help() override { overlay_.toggle_keys(); }

  std::string save_screenshot(const uint8_t rgb[320 * 200 * 3]) override {
    std::string name = screenshots_.write(rgb);
    if (!name.empty()) overlay_.screenshot_saved(name, screenshots_.folder(), seconds());
    return name;
  }

 private:
  // A gamepad plugged in: SDL's controller and the front end's number for it.
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    double x = 0, y = 0;  // its left stick
  };

  // The window is open: the recording's file is made now.
  void open_recording(Recording& recording) {
    if (std::string error = recording.open(); !error.empty()) {
      std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
      close();
      std::exit(1);
    }
    recording.end_at_signals();  // Ctrl+C, SIGTERM and SIGHUP end it as a closed window does
  }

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

  static double seconds() { return SDL_GetTicks64() / 1000.0; }

  // ---- The window's size and shape ----
  void say_scale_lowered() {
    std::fprintf(stderr, "window: VPC_SCALE=%d does not fit the desktop (%d x %d usable): using scale %d\n", asked_scale_,
                 usable_.w, usable_.h, scale_);
  }

  // Once the window manager has framed the window (its title bar and borders), the
  // window with its frame is fitted into the usable area: a scale lower where it does
  // not fit, and the whole centred there. Without a window manager there is no frame.
  void fit_to_frame() {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_PumpEvents();  // the frame's size comes as a property of the window
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0 || top + left + bottom + right == 0) {
      frame_unknown_ = true;
      return;
    }
    frame_unknown_ = false;
    if (fullscreen_ || usable_.w <= 0 || usable_.h <= 0) return;
    const int inside_w = usable_.w - left - right, inside_h = usable_.h - top - bottom;
    const int scale = opening_scale(asked_scale_, inside_w, inside_h, rule_);
    if (scale != scale_) {
      scale_ = scale;
      const AreaSize size = window_size(scale_, rule_);
      SDL_SetWindowSize(window_, size.width, size.height);
      if (asked_scale_ > 0) say_scale_lowered();
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_SetWindowPosition(window_, usable_.x + left + std::max(0, (inside_w - width) / 2),
                          usable_.y + top + std::max(0, (inside_h - height) / 2));
  }

  // The window manager keeps the window's inside at the picture's shape; the whole rule
  // has no one shape.
  void keep_shape() {
    if (rule_.scaling == Scaling::sharp) keep_window_shape(window_, rule_.aspect ? 4 : 8, rule_.aspect ? 3 : 5);
  }

  // ---- The picture ----
  void update_placement() {
    int width = 0, height = 0;
    picture_->resized();
    picture_->output_size(width, height);
    placement_ = place_picture(width, height, rule_);
    cards_ = overlay_.layout(placement_);
    redraw_ = true;
    show_cursor_where_wanted();
  }

  // The host's pointer shows only over the window's black around the picture: over
  // the picture the game has none, a program that uses the mouse draws its own, and
  // in fullscreen there is nothing else.
  void show_cursor_where_wanted() {
    bool hidden = fullscreen_ || host_mouse_in_use();
    if (!hidden && SDL_GetMouseFocus() == window_) {
      int x = 0, y = 0, width = 0, height = 0, pixels_wide = 0, pixels_high = 0;
      SDL_GetMouseState(&x, &y);
      SDL_GetWindowSize(window_, &width, &height);
      picture_->output_size(pixels_wide, pixels_high);
      if (width > 0 && height > 0) {
        x = x * pixels_wide / width;
        y = y * pixels_high / height;
      }
      hidden = x >= placement_.x && x < placement_.x + placement_.width && y >= placement_.y &&
               y < placement_.y + placement_.height;
    }
    if (hidden == cursor_hidden_) return;
    cursor_hidden_ = hidden;
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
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
    picture_->show(host_screen_memory(), rgb, placement_, part.top, part.bottom, all, cards_);
  }

  // ---- Events ----
  void read_events() {
    if (gamepads_on_) SDL_GameControllerUpdate();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    events_read_at_ = SDL_GetPerformanceCounter();
  }

  // Up to `ms` milliseconds for the next event, and then whatever else came with it.
  void wait_for_events(int ms) {
    if (events_->wait(ms)) {
      read_events();
    } else {
      events_read_at_ = SDL_GetPerformanceCounter();  // the wait looked, and found none
    }
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        front_->close();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) update_placement();
        if (event.window.event == SDL_WINDOWEVENT_ENTER) show_cursor_where_wanted();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (const KeyScanCode* key = key_by_sdl_scancode(event.key.keysym.scancode))
          front_->key({event.type == SDL_KEYDOWN ? KeyEvent::down : KeyEvent::up, key, event.key.repeat != 0,
                       (event.key.keysym.mod & KMOD_CTRL) != 0});
        break;
      case SDL_MOUSEMOTION:
        front_->mouse_motion(event.motion.xrel, event.motion.yrel, placement_);
        show_cursor_where_wanted();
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

  PictureRule rule_;
  ScreenshotFolder screenshots_;
  std::string title_;
  const char* title_given_ = program_title();  // the program's title that title_ shows
  Overlay overlay_;
  std::vector<OverlayCard> cards_;  // the overlay laid out over the placement
  bool cursor_hidden_ = false;
  int asked_scale_ = 0, scale_ = 0;
  SDL_Rect usable_{0, 0, 0, 0};  // the desktop's usable area
  Uint64 shown_at_ = 0;
  bool frame_unknown_ = true;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPicture> picture_;
  std::unique_ptr<FrontEnd> front_;
  std::unique_ptr<WindowSound> sound_;
  std::unique_ptr<EventWait> events_;
  Placement placement_;
  bool redraw_ = true;
  bool fullscreen_ = false;
  Uint64 refresh_ticks_ = 0;
  Uint64 next_look_ = 0;
  Uint64 events_read_at_ = 0;
  Uint64 events_interval_ = 0;  // a millisecond
  bool gamepads_on_ = false;
  std::vector<Pad> pads_;
  unsigned buttons_ = 0;
};

}  // namespace

WindowSettings window_settings_from_environment(const Settings& machine) {
  WindowSettings s;
  s.player = player_settings_from_environment();
  std::string v;
  if (read_setting("VPC_SCALE", v)) {
    if (v.size() < 1 || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
        std::stoi(v) > 10)
      bad_setting("VPC_SCALE", v, "a whole number from 1 to 10");
    s.scale = std::stoi(v);
  }
  if (read_setting("VPC_RENDERER", v)) {
    if (v != "auto" && v != "software" && v != "accelerated") bad_setting("VPC_RENDERER", v, "auto, software or accelerated");
    s.renderer = v;
  }
  s.screenshots = screenshots_from_environment(machine, s.screenshots_refused);
  if (read_setting("VPC_RECORD", v)) {
    // Its name goes into the recording's first line, which a line break would split.
    if (v.empty() || std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
      bad_setting("VPC_RECORD", v, "a file name without control characters");
    s.record = written_name(machine, v, "VPC_RECORD may name a file in a folder that can be written", s.record_refused);
  }
  return s;
}

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_window_host(const Settings& machine) {
  return std::make_unique<WindowHost>(machine, window_settings_from_environment(machine));
}

}  // namespace vpc
