// The window host (SDL2): the machine's monitor, keyboard and mouse in a window, and
// the few keys the host keeps for itself (vpc/hosts/keys/key_policy.h).
//
// Picture. The screen goes through the DAC (host_render_screen) into a streaming
// texture, drawn where placement.h puts it. The host looks for a new picture once a
// display refresh, and uploads and presents only when the screen memory or the DAC
// differs from what the window last showed, or the window was exposed, resized or
// toggled: a still screen costs no drawing.
//
// Keys. Alt+Enter toggles fullscreen (the desktop's size); Ctrl+Alt+S writes a
// screenshot (screenshots.h). Every other key becomes set-1 scan-code bytes through
// vpc/hosts/keys/scancodes, typematic repeats as repeated make codes.
//
// Input delivery. Events read in poll() are held until the machine next moves one of
// its counters (a port access, an idle wait or a picture), and handed over in wake()
// at that exact point. That is where a headless script's `wait` lands too, so a
// recording (VPC_RECORD, recording.h) keyed to the same counters replays exactly.
//
// Closing the window ends the process with status 0; losing the display ends it at
// once with status 1, without touching the dead connection again. A recording ends
// with the same status (`exit 0`, `exit 1`) in either case.
#include <SDL.h>
#include <dlfcn.h>  // Xlib's I/O error handler, when SDL runs on X11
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

#include "vpc/hosts/headless/headless_script.h"
#include "vpc/hosts/host.h"
#include "vpc/hosts/keys/key_policy.h"
#include "vpc/hosts/keys/scancodes.h"
#include "vpc/hosts/window/placement.h"
#include "vpc/hosts/window/recording.h"
#include "vpc/hosts/window/screenshots.h"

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

// ---- The display going away --------------------------------------------------------------
// Xlib calls this when the connection to the X server breaks. Anything further on
// the connection (SDL's clean-up included) can spin or fail, so the process ends
// here, without the exit handlers.
// The recording of the session, if any, is kept up to this point, ending as the
// process does.
Recording* recording_at_display_loss = nullptr;

int display_went_away(void*) {
  std::fflush(stdout);
  if (Recording* recording = recording_at_display_loss) {
    recording->end(counters(), 1);
    recording->save();
  }
  static const char message[] = "window: the display went away\n";
  ssize_t ignored = ::write(2, message, sizeof message - 1);
  (void)ignored;
  _exit(1);
}

void end_at_display_loss() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);  // only when SDL uses X11
  if (!x11) return;
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(display_went_away);
  dlclose(x11);  // SDL keeps its own reference
}

// ---- The host -----------------------------------------------------------------------------
// The window is named after the program it shows: the game by its title, any other
// program (an example, a program made with the library) by its own name.
std::string window_title() {
  const char* name = program_invocation_short_name;
  if (std::strcmp(name, "pebbledriftsaga") == 0 || *name == '\0') return kGameTitle;
  return name;
}

class WindowHost : public Host {
 public:
  explicit WindowHost(const Settings& settings)
      : aspect_(settings.aspect),
        screenshots_(settings.screenshots),
        rgb_(kScreenBytes * 3),
        shown_screen_(kScreenBytes),
        shown_dac_(256 * 3) {
    // A recording that cannot be written is said before any window opens.
    if (!settings.record.empty()) {
      recording_ = std::make_unique<Recording>(settings.record, settings.profile_name);
      if (settings.lock_keys) recording_->lock_keys(*settings.lock_keys);
      std::string error = recording_->open();
      if (!error.empty()) {
        std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
        std::exit(1);
      }
      recording_at_display_loss = recording_.get();
    }
    // The program installs its own SIGINT handler; SDL must not take it over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
    end_at_display_loss();

    const int shown = shown_height(aspect_);
    int scale = opening_scale_for(settings.scale);
    window_ = SDL_CreateWindow(window_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kShownWidth * scale,
                               shown * scale, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window_) fail("cannot open a window");
    // No SDL_RENDERER_PRESENTVSYNC: a present must never wait for the vertical blank.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) fail("cannot draw in the window");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
    if (!texture_) fail("cannot make the screen texture");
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
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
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
      if (redraw_ || screen_changed()) present();
    }
    if (recording_ && now >= next_recording_save_) {
      next_recording_save_ = now + kRecordingFlushSeconds * SDL_GetPerformanceFrequency();
      save_recording();
    }
  }

  // The machine waits: until then, or until the player does something. A wait of a
  // millisecond or two (the machine's pacing slices) is slept: poll() reads input as
  // often, and a plain sleep costs the least.
  void wait(uint64_t ns) override {
    constexpr uint64_t kMillisecond = 1000000;
    if (ns <= 2 * kMillisecond || !window_) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
      return;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<uint64_t>(ns / kMillisecond, 1000)))) {
      handle(event);
      if (!held_.empty()) input_held();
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
    enum Kind { press, release, mouse_move, mouse_buttons, screenshot } kind;
    const KeyScanCode* key = nullptr;
    int dx = 0, dy = 0;
    unsigned buttons = 0;
  };

  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "window: %s: %s\n", what, SDL_GetError());
    close();
    std::exit(1);
  }

  void close() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    scaled_ = nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
  }

  // The scale the window opens at, for the desktop's usable area.
  int opening_scale_for(int asked) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    const int scale = opening_scale(asked, usable.w, usable.h, aspect_);
    if (asked > 0 && scale != asked)
      std::fprintf(stderr, "window: VPC_SCALE=%d does not fit the desktop (%d x %d usable): using scale %d\n", asked,
                   usable.w, usable.h, scale);
    return scale;
  }

  // ---- The picture ----
  void update_placement() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) SDL_GetWindowSize(window_, &width, &height);
    placement_ = place_picture(width, height, aspect_);
    redraw_ = true;
  }

  bool screen_changed() {
    if (std::memcmp(host_screen_memory(), shown_screen_.data(), kScreenBytes) != 0) return true;
    uint8_t dac[256 * 3];
    host_dac(dac);
    return std::memcmp(dac, shown_dac_.data(), sizeof dac) != 0;
  }

  void remember_shown() {
    std::memcpy(shown_screen_.data(), host_screen_memory(), kScreenBytes);
    host_dac(shown_dac_.data());
  }

  void present() {
    redraw_ = false;
    remember_shown();
    host_render_screen(rgb_.data());
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 3);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const Placement& p = placement_;
    const SDL_Rect rect{p.x, p.y, p.width, p.height};
    if (p.scale == 0) {
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);  // smaller than the screen: smooth
      SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    } else if (!aspect_) {
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    } else {
      // The 4:3 stretch is not a whole number (2.4 window rows a screen row at scale
      // 2): scaled in one step, rows would come out two and three high by turns. So
      // the screen is first scaled by the whole number, sharp, and that picture then
      // stretched smoothly, which leaves every row the same height and its edges
      // soft by less than a window row.
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      SDL_Texture* scaled = scaled_texture(p.scale);
      if (scaled) {
        SDL_SetRenderTarget(renderer_, scaled);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled, nullptr, &rect);
      } else {
        SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
      }
    }
    SDL_RenderPresent(renderer_);
  }

  // The screen at a whole-number scale, for the 4:3 stretch; made again when the scale changes.
  SDL_Texture* scaled_texture(int scale) {
    if (scaled_ && scaled_scale_ == scale) return scaled_;
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    if (!SDL_RenderTargetSupported(renderer_)) return nullptr;
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kScreenWidth * scale,
                                kScreenHeight * scale);
    if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    scaled_scale_ = scale;
    return scaled_;
  }

  void toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    update_placement();
  }

  // ---- Events ----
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
        move_mouse(event.motion.xrel, event.motion.yrel);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        unsigned bit = event.button.button == SDL_BUTTON_LEFT ? 1u
                       : event.button.button == SDL_BUTTON_RIGHT ? 2u
                       : event.button.button == SDL_BUTTON_MIDDLE ? 4u : 0u;
        buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
        if (bit) held_.push_back(Input{Input::mouse_buttons, nullptr, 0, 0, buttons_});
        break;
      }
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
    for (const KeyOutcome& outcome : outcomes_) {
      switch (outcome.kind) {
        case KeyOutcome::press:
        case KeyOutcome::repeat: held_.push_back(Input{Input::press, outcome.key}); break;
        case KeyOutcome::release: held_.push_back(Input{Input::release, outcome.key}); break;
        case KeyOutcome::fullscreen: toggle_fullscreen(); break;
        case KeyOutcome::screenshot: held_.push_back(Input{Input::screenshot}); break;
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
    }
    for (uint8_t byte : done.bytes) host_queue_key_byte(byte);
    if (recording_) recording_->add(done);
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
  std::vector<uint8_t> rgb_;
  std::vector<uint8_t> shown_screen_, shown_dac_;  // what the window shows now
  bool host_cursor_hidden_ = false;                 // over the window, once the program uses the mouse
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* scaled_ = nullptr;  // 4:3: the screen at the whole-number scale
  int scaled_scale_ = 0;
  Placement placement_;
  bool redraw_ = true;
  bool fullscreen_ = false;
  Uint64 refresh_ticks_ = 0;
  Uint64 next_look_ = 0;
  std::vector<Input> held_;
  KeyPolicy keys_;
  std::vector<KeyOutcome> outcomes_;
  unsigned buttons_ = 0;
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
