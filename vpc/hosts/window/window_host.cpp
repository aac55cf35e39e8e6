// The window host (SDL2): the machine's monitor, keyboard and mouse, and the few
// keys the host keeps for itself.
//
// Picture. The screen goes through the DAC (host_render_screen) into a streaming
// texture, drawn at the largest whole-number scale that fits the window, centred
// on black; with the 4:3 setting each screen row is 1.2 times as high as a column
// is wide. A window smaller than the screen shows it scaled down smoothly. The host
// looks for a new picture once a display refresh, and uploads and presents only
// when the screen memory or the DAC differs from what the window last showed, or
// the window was exposed, resized or toggled: a still screen costs no drawing.
//
// Keys the host keeps. Alt+Enter toggles fullscreen (the desktop's size); Ctrl+Alt+S
// writes a screenshot. Neither combination reaches the machine: Alt's make code is
// held back until the next key shows that it is not Alt+Enter (or Alt is released),
// and the Enter or S of a combination sends neither make nor break. Every other key
// becomes set-1 scan-code bytes through vpc/hosts/keys/scancodes, typematic repeats as
// repeated make codes.
//
// Input delivery. Events read in poll() are held until the machine next moves one of
// its counters (a port access, an idle wait or a picture), and handed over in wake()
// at that exact point. That is where a headless script's `wait` lands too, so a
// recording (VPC_RECORD) keyed to the same counters replays exactly:
//
//   # PebbleDriftSaga session recorded in the window: replay with ... VPC_LOCKS=none
//   wait idles 412
//   press Space
//   wait ports 1873
//   release Space
//   wait pictures 35
//   screenshot pds-0001.png
//
// Screenshots are 320 x 200 PNGs of what the screen shows through the DAC, the same
// bytes the headless host writes, named pds-0001.png, pds-0002.png, ... in the
// VPC_SCREENSHOTS folder (made when missing): the next number whose file does not
// exist yet, created exclusively, so an earlier screenshot is never overwritten.
//
// Closing the window ends the process with status 0; losing the display ends it at
// once with status 1, without touching the dead connection again. A recording ends
// with the same status (`exit 0`, `exit 1`) in either case.
#include <SDL.h>
#include <dlfcn.h>   // Xlib's I/O error handler, when SDL runs on X11
#include <fcntl.h>   // the screenshot's exclusive creation
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h>  // program_invocation_short_name: the window is named after the program
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vpc/hosts/host.h"
#include "vpc/hosts/headless/headless_script.h"
#include "io/png_image.h"
#include "io/safe_file.h"
#include "vpc/hosts/keys/scancodes.h"

namespace vpc {

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
constexpr int kAspectHeight = 240;  // 320 x 200 shown on a 4:3 monitor
constexpr int kFallbackRefreshHz = 60;
constexpr Uint32 kFocusWaitMs = 100;  // for the keyboard's lock keys at boot
constexpr const char* kGameTitle = "PebbleDriftSaga";
constexpr Uint64 kRecordingFlushSeconds = 1;
constexpr int kMaxMickeysPerLine = 32767;  // what a script's `mouse` line takes
constexpr uint64_t kReplayGraceMargin = 1000;

// ---- Where the picture goes in the window ------------------------------------------
struct Placement {
  SDL_Rect rect{0, 0, kScreenWidth, kScreenHeight};
  int scale = 1;  // whole-number scale; 0 when the window is smaller than the screen
};

Placement place_picture(int width, int height, int shown_height) {
  Placement p;
  int scale = std::min(width / kScreenWidth, height / shown_height);
  p.scale = scale;
  if (scale >= 1) {
    p.rect.w = kScreenWidth * scale;
    p.rect.h = shown_height * scale;
  } else if (width * shown_height < height * kScreenWidth) {  // width is the tighter
    p.rect.w = std::max(width, 1);
    p.rect.h = std::max(width * shown_height / kScreenWidth, 1);
  } else {
    p.rect.h = std::max(height, 1);
    p.rect.w = std::max(height * kScreenWidth / shown_height, 1);
  }
  p.rect.x = (width - p.rect.w) / 2;
  p.rect.y = (height - p.rect.h) / 2;
  return p;
}

// ---- The recording ------------------------------------------------------------------------
// A headless script of what the player did, each event after a wait on the counter
// that brought it to the machine. Written out whole now and then and at the end.
class Recording {
 public:
  // `profile`: the VPC_PROFILE the session ran with, or "" for the default.
  Recording(std::string file, std::string profile) : file_(std::move(file)), profile_(std::move(profile)) {}

  // The lock keys on at boot: the replay must start with the same.
  void lock_keys(uint8_t flags) {
    locks_.clear();
    for (auto [bit, name] : {std::pair{0x40, "caps"}, std::pair{0x20, "num"}, std::pair{0x10, "scroll"}})
      if (flags & bit) locks_ += (locks_.empty() ? "" : ",") + std::string(name);
    if (locks_.empty()) locks_ = "none";
    changed_ = true;
  }

  // The events that follow reached the machine when counter `which` had reached its
  // value in `now`.
  void at(const Counters& now, ScriptCounter which) {
    uint64_t delta = which == ScriptCounter::pictures ? now.pictures - last_.pictures
                     : which == ScriptCounter::idles  ? now.idles - last_.idles
                                                      : now.port_accesses - last_.port_accesses;
    ScriptCommand wait;
    wait.action = ScriptAction::wait;
    wait.counter = which;
    wait.count = delta;
    if (delta > 0) add(wait);
    last_ = now;
  }
  void add(const ScriptCommand& command) {
    text_ += script_line(command);
    text_ += '\n';
    changed_ = true;
  }
  // The replay may need more than the default grace to reach the program's end.
  void finish(const Counters& now) {
    ScriptCommand grace;
    grace.action = ScriptAction::grace;
    grace.count = (now.pictures - last_.pictures) + (now.idles - last_.idles) + kReplayGraceMargin;
    add(grace);
  }
  std::string save() {
    if (!changed_) return "";
    changed_ = false;
    size_t slash = file_.rfind('/');
    std::string whole = "# PebbleDriftSaga session recorded in the window: replay with VPC_HOST=headless VPC_SCRIPT=" +
                        (slash == std::string::npos ? file_ : file_.substr(slash + 1)) + " VPC_LOCKS=" + locks_ +
                        (profile_.empty() ? "" : " VPC_PROFILE=" + profile_) + "\n" + text_;
    return io::write_file_safely(file_, whole.data(), whole.size());
  }

 private:
  std::string file_;
  std::string profile_;
  std::string locks_ = "none";
  std::string text_;
  bool changed_ = true;
  Counters last_;
};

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
    recording->at(counters(), ScriptCounter::ports);
    ScriptCommand exit;
    exit.action = ScriptAction::exit;
    exit.count = 1;
    recording->add(exit);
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
        shown_height_(settings.aspect ? kAspectHeight : kScreenHeight),
        screenshots_(settings.screenshots),
        rgb_(kScreenBytes * 3),
        shown_screen_(kScreenBytes),
        shown_dac_(256 * 3) {
    // A recording that cannot be written is said before any window opens.
    if (!settings.record.empty()) {
      recording_ = std::make_unique<Recording>(settings.record, settings.profile_name);
      if (settings.lock_keys) recording_->lock_keys(*settings.lock_keys);
      std::string error = recording_->save();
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
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(requested && SDL_strcasecmp(requested, driver) == 0)) {
      SDL_SetError("no display (SDL found only its %s driver); set DISPLAY, or VPC_HOST=headless", driver);
      fail("cannot open a window");
    }
    end_at_display_loss();

    int scale = opening_scale(settings.scale);
    window_ = SDL_CreateWindow(window_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                               shown_height_ * scale, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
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
  // An Alt key's make code waits until the next key shows whether it starts Alt+Enter.
  enum class AltState { up, held_back, sent, kept };  // kept: part of a combination, never sent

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

  // The scale the window opens at: the largest that fits the desktop's usable area,
  // and at most the one asked for.
  int opening_scale(int asked) {
    SDL_Rect usable;
    int fits = 0;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
      fits = std::min(usable.w / kScreenWidth, usable.h / shown_height_);
    else
      usable = SDL_Rect{0, 0, 0, 0};
    if (fits < 1) fits = asked > 0 ? asked : 1;  // no desktop size known: trust the setting
    if (asked > fits) {
      std::fprintf(stderr, "window: VPC_SCALE=%d does not fit the desktop (%d x %d usable): using scale %d\n", asked,
                   usable.w, usable.h, fits);
      return fits;
    }
    return asked > 0 ? asked : fits;
  }

  // ---- The picture ----
  void update_placement() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) SDL_GetWindowSize(window_, &width, &height);
    placement_ = place_picture(width, height, shown_height_);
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
    if (p.scale == 0) {
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);  // smaller than the screen: smooth
      SDL_RenderCopy(renderer_, texture_, nullptr, &p.rect);
    } else if (!aspect_) {
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer_, texture_, nullptr, &p.rect);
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
        SDL_RenderCopy(renderer_, scaled, nullptr, &p.rect);
      } else {
        SDL_RenderCopy(renderer_, texture_, nullptr, &p.rect);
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
          recording_->at(counters(), ScriptCounter::ports);
          ScriptCommand exit;
          exit.action = ScriptAction::exit;
          recording_->add(exit);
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
        key_down(event.key);
        break;
      case SDL_KEYUP:
        key_up(event.key);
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

  static int alt_index(SDL_Scancode code) {
    return code == SDL_SCANCODE_LALT ? 0 : code == SDL_SCANCODE_RALT ? 1 : -1;
  }
  bool alt_down() const { return alt_[0] != AltState::up || alt_[1] != AltState::up; }
  bool alt_sent() const { return alt_[0] == AltState::sent || alt_[1] == AltState::sent; }
  void keep_held_back_alts() {
    for (AltState& a : alt_)
      if (a == AltState::held_back) a = AltState::kept;
  }
  void send_held_back_alts() {
    for (int i = 0; i < 2; ++i)
      if (alt_[i] == AltState::held_back) {
        alt_[i] = AltState::sent;
        press(alt_key_[i]);
      }
  }
  void press(const KeyScanCode* key) { held_.push_back(Input{Input::press, key}); }
  void release(const KeyScanCode* key) {
    if (key->break_length > 0) held_.push_back(Input{Input::release, key});  // Pause has no break code
  }

  void key_down(const SDL_KeyboardEvent& event) {
    SDL_Scancode code = event.keysym.scancode;
    const KeyScanCode* key = key_by_sdl_scancode(code);
    if (!key) return;
    if (int a = alt_index(code); a >= 0) {
      alt_key_[a] = key;
      if (!event.repeat) alt_[a] = AltState::held_back;
      else if (alt_[a] == AltState::sent) press(key);  // a held Alt repeats once it is known to be one
      return;
    }
    if (code < SDL_NUM_SCANCODES && kept_[code]) return;  // a combination's key repeating
    bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
    if (enter && alt_down() && !alt_sent()) {
      keep_held_back_alts();
      kept_[code] = true;
      toggle_fullscreen();
      return;
    }
    if (code == SDL_SCANCODE_S && alt_down() && (event.keysym.mod & KMOD_CTRL)) {
      keep_held_back_alts();
      kept_[code] = true;
      held_.push_back(Input{Input::screenshot});
      return;
    }
    send_held_back_alts();
    // Pause is the one key without typematic repeat (nor a break code): held, it
    // sends its sequence once.
    if (event.repeat && key->break_length == 0) return;
    press(key);
  }

  void key_up(const SDL_KeyboardEvent& event) {
    SDL_Scancode code = event.keysym.scancode;
    const KeyScanCode* key = key_by_sdl_scancode(code);
    if (!key) return;
    if (int a = alt_index(code); a >= 0) {
      AltState was = alt_[a];
      alt_[a] = AltState::up;
      if (was == AltState::held_back) press(key);  // Alt alone: pressed and released
      if (was == AltState::held_back || was == AltState::sent) release(key);
      return;
    }
    if (code < SDL_NUM_SCANCODES && kept_[code]) {
      kept_[code] = false;
      return;
    }
    release(key);
  }

  // A mouse driver's default ratios in the 320 x 200 mode are 8 mickeys for 8 of its
  // 640 virtual columns and 16 mickeys for 8 rows: 2 mickeys a screen pixel either
  // way. Moving the host pointer across the picture thus moves the program's pointer
  // across the screen, whatever the picture's size. Fractions are carried over to
  // the next movement.
  void move_mouse(int dx_window, int dy_window) {
    const SDL_Rect& r = placement_.rect;
    mickey_x_ += static_cast<int64_t>(dx_window) * 2 * kScreenWidth;
    mickey_y_ += static_cast<int64_t>(dy_window) * 2 * kScreenHeight;
    int64_t dx = mickey_x_ / r.w;
    int64_t dy = mickey_y_ / r.h;
    mickey_x_ -= dx * r.w;
    mickey_y_ -= dy * r.h;
    while (dx || dy) {
      int step_x = static_cast<int>(std::clamp<int64_t>(dx, -kMaxMickeysPerLine, kMaxMickeysPerLine));
      int step_y = static_cast<int>(std::clamp<int64_t>(dy, -kMaxMickeysPerLine, kMaxMickeysPerLine));
      held_.push_back(Input{Input::mouse_move, nullptr, step_x, step_y});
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
        done.file = take_screenshot();
        if (done.file.empty()) return;
        break;
    }
    for (uint8_t byte : done.bytes) host_queue_key_byte(byte);
    if (recording_) recording_->add(done);
  }

  // ---- Screenshots and the recording ----
  // Returns the file's name in its folder, or "" when none could be written.
  std::string take_screenshot() {
    std::string folder = screenshots_.empty() ? "." : screenshots_;
    std::error_code ignored;  // a folder that cannot be made is reported below, by the file
    std::filesystem::create_directories(folder, ignored);
    std::string name, path;
    for (;;) {
      char number[32];
      std::snprintf(number, sizeof number, "pds-%04d.png", ++last_screenshot_);
      name = number;
      path = folder + "/" + name;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      if (errno != EEXIST) {
        std::fprintf(stderr, "window: cannot write a screenshot in %s: %s\n", folder.c_str(), std::strerror(errno));
        --last_screenshot_;
        return "";
      }
    }
    std::vector<uint8_t> rgb(kScreenBytes * 3);
    host_render_screen(rgb.data());
    std::string error = io::write_png_rgb(path, kScreenWidth, kScreenHeight, rgb.data());
    if (!error.empty()) {
      ::unlink(path.c_str());
      std::fprintf(stderr, "window: screenshot failed: %s\n", error.c_str());
      return "";
    }
    std::fprintf(stderr, "window: screenshot %s\n", path.c_str());
    return name;
  }

  void save_recording() {
    std::string error = recording_->save();
    if (!error.empty() && !recording_failed_) {
      recording_failed_ = true;  // said once; later saves may succeed again
      std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
    }
  }

  bool aspect_;
  int shown_height_;
  std::string screenshots_;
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
  AltState alt_[2] = {AltState::up, AltState::up};
  const KeyScanCode* alt_key_[2] = {nullptr, nullptr};
  bool kept_[SDL_NUM_SCANCODES] = {};  // keys of a combination: their repeats and release stay here
  unsigned buttons_ = 0;
  int64_t mickey_x_ = 0, mickey_y_ = 0;
  int last_screenshot_ = 0;
  std::unique_ptr<Recording> recording_;
  Uint64 next_recording_save_ = 0;
  bool recording_failed_ = false;
  bool ended_ = false;
};

}  // namespace

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_window_host(const Settings& settings) { return std::make_unique<WindowHost>(settings); }

}  // namespace vpc
