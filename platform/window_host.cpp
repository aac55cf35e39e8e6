// The window host (SDL2): the machine's monitor, keyboard and mouse.
//
// The screen goes through the DAC (host_render_screen) into a streaming texture,
// drawn scaled by a whole number, or stretched to 4:3 as a CRT showed 320 x 200.
// Presents are paced by the display's refresh rate from poll(): a present happens
// when a refresh interval has passed, and nothing ever blocks on the vertical
// blank inside a pump point. Key events become set-1 scan-code bytes through
// platform/scancodes; closing the window ends the process with status 0.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/host.h"
#include "platform/scancodes.h"

namespace pc {

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kAspectHeight = 240;  // 320 x 200 shown on a 4:3 monitor
constexpr int kFallbackRefreshHz = 60;
constexpr const char* kTitle = "PebbleDriftSaga";

class WindowHost : public Host {
 public:
  explicit WindowHost(const Settings& settings)
      : scale_(settings.scale < 1 ? 1 : settings.scale),
        shown_height_(settings.aspect ? kAspectHeight : kScreenHeight),
        rgb_(kScreenWidth * kScreenHeight * 3) {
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
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale_,
                               shown_height_ * scale_, SDL_WINDOW_SHOWN);
    if (!window_) fail("cannot open a window");
    // No SDL_RENDERER_PRESENTVSYNC: a present must never wait for the vertical blank.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) fail("cannot draw in the window");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
    if (!texture_) fail("cannot make the screen texture");
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    // The 4:3 stretch is not a whole number (2.4 window rows a screen row at scale
    // 2): scaled in one step, rows would come out two and three high by turns. So
    // the screen is first scaled by the whole number, sharp, and that picture then
    // stretched smoothly, which leaves every row the same height and its edges soft
    // by less than a window row.
    if (settings.aspect && SDL_RenderTargetSupported(renderer_)) {
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kScreenWidth * scale_, kScreenHeight * scale_);
      if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }

    SDL_DisplayMode mode;
    int refresh_hz = kFallbackRefreshHz;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      refresh_hz = mode.refresh_rate;
    refresh_ticks_ = SDL_GetPerformanceFrequency() / static_cast<Uint64>(refresh_hz);
    next_present_ = 0;
  }

  ~WindowHost() override { close(); }

  // The keyboard's Caps, Num and Scroll Lock as the BIOS finds them at boot.
  uint8_t lock_keys() override {
    SDL_PumpEvents();
    const SDL_Keymod mod = SDL_GetModState();
    return static_cast<uint8_t>((mod & KMOD_CAPS ? 0x40 : 0) | (mod & KMOD_NUM ? 0x20 : 0) |
                                (mod & KMOD_SCROLL ? 0x10 : 0));
  }

  void poll() override {
    if (!window_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    Uint64 now = SDL_GetPerformanceCounter();
    if (now >= next_present_) {
      present();
      // Keep to the refresh grid; after a long stall start again from now.
      next_present_ += refresh_ticks_;
      if (next_present_ <= now) next_present_ = now + refresh_ticks_;
    }
  }

 private:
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

  void present() {
    host_render_screen(rgb_.data());
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 3);
    if (scaled_) {
      SDL_SetRenderTarget(renderer_, scaled_);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, scaled_ ? scaled_ : texture_, nullptr, nullptr);  // the window is the scaled screen
    SDL_RenderPresent(renderer_);
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        close();
        std::fflush(stdout);
        std::exit(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) next_present_ = 0;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // A held key's repeats arrive as further key-down events: the typematic make codes.
        const KeyScanCode* key = key_by_sdl_scancode(event.key.keysym.scancode);
        if (!key) break;
        bool down = event.type == SDL_KEYDOWN;
        // Pause is the one key without typematic repeat (nor a break code): held, it
        // sends its sequence once.
        if (down && event.key.repeat && key->break_length == 0) break;
        const uint8_t* bytes = down ? key->make : key->break_code;
        int count = down ? key->make_length : key->break_length;
        for (int i = 0; i < count; ++i) host_queue_key_byte(bytes[i]);
        break;
      }
      case SDL_MOUSEMOTION:
        move_mouse(event.motion.xrel, event.motion.yrel);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        unsigned bit = event.button.button == SDL_BUTTON_LEFT ? 1u
                       : event.button.button == SDL_BUTTON_RIGHT ? 2u
                       : event.button.button == SDL_BUTTON_MIDDLE ? 4u : 0u;
        buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
        if (bit) host_mouse_buttons(buttons_);
        break;
      }
      default:
        break;
    }
  }

  // A mouse driver's default ratios in the 320 x 200 mode are 8 mickeys for 8 of its
  // 640 virtual columns and 16 mickeys for 8 rows: 2 mickeys a screen pixel either
  // way. Moving the host pointer across the window thus moves the program's pointer
  // across the screen. Fractions are carried over to the next movement.
  void move_mouse(int dx_window, int dy_window) {
    int x_per_pixel = scale_;
    int y_per_pixel_times_200 = scale_ * shown_height_;  // window rows per screen row, x 200
    mickey_x_ += dx_window * 2;
    mickey_y_ += dy_window * 2 * kScreenHeight;
    int dx = mickey_x_ / x_per_pixel;
    int dy = mickey_y_ / y_per_pixel_times_200;
    mickey_x_ -= dx * x_per_pixel;
    mickey_y_ -= dy * y_per_pixel_times_200;
    if (dx || dy) host_mouse_motion(dx, dy);
  }

  int scale_;
  int shown_height_;
  std::vector<uint8_t> rgb_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* scaled_ = nullptr;  // 4:3: the screen at the whole-number scale
  Uint64 refresh_ticks_ = 0;
  Uint64 next_present_ = 0;
  unsigned buttons_ = 0;
  int mickey_x_ = 0, mickey_y_ = 0;
};

std::unique_ptr<Host> make_window_host(const Settings& settings) { return std::make_unique<WindowHost>(settings); }

[[maybe_unused]] const bool registered = (register_host("window", make_window_host), true);

}  // namespace

// The vpc_window target's link options name this symbol, so that every program that
// links the host keeps this unit, and with it the registrar above.
extern "C" void vpc_link_window_host() {}

}  // namespace pc
