// The web host: the machine's monitor and keyboard in a browser page, with the
// virtual PC compiled to WebAssembly.
//
// It reads the page's key events and writes pictures into the page's canvas, both
// through the small set of functions that page.js puts on the Module object:
//
//   pdsOpen(codes, aspect)  the DOM codes of the keys the machine has, comma-separated
//   pdsTakeKey()            the next key event, or null: {kind, code}
//   pdsPresent(rgba, n)     a 320 x 200 RGBA picture for the canvas; n pictures so far
//   pdsScreenshot(rgba)     the same picture, downloaded as a PNG
//   pdsSleep(ms)            a promise that settles after ms: control goes to the browser
//
// For example, a press of the grey Up arrow arrives as {kind: 1, code: "ArrowUp"} and
// becomes E0h 48h in the keyboard controller's FIFO; its release is {kind: 3, ...}
// and becomes E0h C8h.
//
// The program's loops stay as they are. Wherever the machine waits (the idle point,
// the period-speed throttle) wait() suspends the WebAssembly stack (Asyncify) until
// the browser hands control back, so the page keeps drawing and taking input. A
// program that runs without waiting (an unthrottled machine) still gives the browser
// a turn from poll() once a display frame has passed.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vpc/hosts/host.h"
#include "vpc/hosts/keys/scancodes.h"

namespace vpc {

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr double kPresentIntervalMs = 1000.0 / 60;  // a display frame
constexpr double kLongestRunMs = 1000.0 / 60;       // between turns of the browser

// The kinds of event pdsTakeKey hands over; page.js uses the same numbers.
enum KeyEventKind { kNone = 0, kPress = 1, kRepeat = 2, kRelease = 3, kScreenshot = 4 };

// clang-format off
EM_JS(void, js_open, (const char* codes, int aspect), {
  Module.pdsOpen(UTF8ToString(codes), aspect != 0);
});
EM_JS(int, js_take_key, (char* code, int size), {
  var event = Module.pdsTakeKey();
  if (!event) return 0;
  stringToUTF8(event.code, code, size);
  return event.kind;
});
EM_JS(void, js_present, (const uint8_t* rgba, double pictures), {
  Module.pdsPresent(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4), pictures);
});
EM_JS(void, js_screenshot, (const uint8_t* rgba), {
  Module.pdsScreenshot(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
});
EM_ASYNC_JS(void, js_sleep, (double ms), {
  await Module.pdsSleep(ms);
});
// clang-format on

class WebHost : public Host {
 public:
  explicit WebHost(const Settings& settings) : rgb_(kScreenWidth * kScreenHeight * 3), rgba_(kScreenWidth * kScreenHeight * 4) {
    std::string codes;
    int count = 0;
    const KeyScanCode* keys = all_keys(count);
    for (int i = 0; i < count; ++i) {
      if (i) codes += ',';
      codes += keys[i].dom_code;
    }
    js_open(codes.c_str(), settings.aspect ? 1 : 0);
    last_turn_ms_ = emscripten_get_now();
  }

  // The page shows what the monitor showed when the program ended.
  ~WebHost() override { present(); }

  void poll() override {
    take_keys();
    double now = emscripten_get_now();
    if (now >= next_present_ms_) {
      present();
      next_present_ms_ += kPresentIntervalMs;
      if (next_present_ms_ <= now) next_present_ms_ = now + kPresentIntervalMs;
    }
    if (now - last_turn_ms_ >= kLongestRunMs) sleep(0);
  }

  void wait(uint64_t ns) override { sleep(static_cast<double>(ns) / 1e6); }

 private:
  void sleep(double ms) {
    js_sleep(ms);
    last_turn_ms_ = emscripten_get_now();
  }

  void take_keys() {
    char code[32];
    for (int kind; (kind = js_take_key(code, sizeof code)) != kNone;) {
      if (kind == kScreenshot) {
        render();
        js_screenshot(rgba_.data());
        continue;
      }
      const KeyScanCode* key = key_by_dom_code(code);
      if (!key) continue;
      // Pause has no typematic repeat (nor a break code): held, it sends its sequence once.
      if (kind == kRepeat && key->break_length == 0) continue;
      const bool release = kind == kRelease;
      const uint8_t* bytes = release ? key->break_code : key->make;
      const int length = release ? key->break_length : key->make_length;
      for (int i = 0; i < length; ++i) host_queue_key_byte(bytes[i]);
    }
  }

  void render() {
    host_render_screen(rgb_.data());
    for (int p = 0; p < kScreenWidth * kScreenHeight; ++p) {
      rgba_[p * 4] = rgb_[p * 3];
      rgba_[p * 4 + 1] = rgb_[p * 3 + 1];
      rgba_[p * 4 + 2] = rgb_[p * 3 + 2];
      rgba_[p * 4 + 3] = 255;
    }
  }

  void present() {
    render();
    js_present(rgba_.data(), static_cast<double>(counters().pictures));
  }

  std::vector<uint8_t> rgb_;
  std::vector<uint8_t> rgba_;
  double next_present_ms_ = 0;
  double last_turn_ms_ = 0;
};

}  // namespace

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_web_host(const Settings& settings) { return std::make_unique<WebHost>(settings); }

}  // namespace vpc
