// The web host: the machine's monitor and keyboard in a browser page, with the
// virtual PC compiled to WebAssembly.
//
// It reads the page's key events and writes pictures into the page's canvas, both
// through the small set of functions that page.js puts on the Module object:
//
//   pdsOpen(codes, aspect)  the DOM codes of the keys the machine has, comma-separated
//   pdsTakeKey()            the next key event as the browser gave it, or null:
//                           {kind, code, repeat, ctrl}
//   pdsSent(kind, code)     a key event that reached the machine (for the page's record)
//   pdsFullscreen()         Alt+Enter: fullscreen on or off
//   pdsPresent(rgba, n)     a 320 x 200 RGBA picture for the canvas; n pictures so far
//   pdsScreenshot(rgba)     Ctrl+Alt+S: the same picture, downloaded as a PNG
//   pdsSleep(ms)            a promise that settles after ms: control goes to the browser
//
// The key policy (vpc/hosts/keys/key_policy.h) is the window's: the page hands over
// every key event of a key the machine has, and this host decides what reaches the
// machine. For example, a press of the grey Up arrow arrives as {kind: 1, code:
// "ArrowUp"}, becomes E0h 48h in the keyboard controller's FIFO and is recorded as
// pdsSent(1, "ArrowUp"); its release is {kind: 2, ...}, E0h C8h and pdsSent(3, ...).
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
#include "vpc/hosts/keys/key_policy.h"
#include "vpc/hosts/keys/scancodes.h"

namespace vpc {

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr double kPresentIntervalMs = 1000.0 / 60;  // a display frame
constexpr double kLongestRunMs = 1000.0 / 60;       // between turns of the browser

// The kinds of event pdsTakeKey hands over, and the flags beside them; page.js uses the
// same numbers.
enum PageKeyEvent { kNone = 0, kKeyDown = 1, kKeyUp = 2, kFocusLost = 3, kKindMask = 3, kRepeat = 4, kCtrl = 8 };
// The kinds pdsSent records, as "1 ArrowUp".
enum SentKind { kSentPress = 1, kSentRepeat = 2, kSentRelease = 3 };

// clang-format off
EM_JS(void, js_open, (const char* codes, int aspect), {
  Module.pdsOpen(UTF8ToString(codes), aspect != 0);
});
EM_JS(int, js_take_key, (char* code, int size), {
  var event = Module.pdsTakeKey();
  if (!event) return 0;
  stringToUTF8(event.code, code, size);
  return event.kind | (event.repeat ? 4 : 0) | (event.ctrl ? 8 : 0);
});
EM_JS(void, js_sent, (int kind, const char* code), {
  Module.pdsSent(kind, UTF8ToString(code));
});
EM_JS(void, js_fullscreen, (), {
  Module.pdsFullscreen();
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
    for (int event; (event = js_take_key(code, sizeof code)) != kNone;) {
      outcomes_.clear();
      if ((event & kKindMask) == kFocusLost) {
        keys_.focus_lost(outcomes_);
      } else if (const KeyScanCode* key = key_by_dom_code(code)) {
        keys_.take({(event & kKindMask) == kKeyDown ? KeyEvent::down : KeyEvent::up, key, (event & kRepeat) != 0,
                    (event & kCtrl) != 0},
                   outcomes_);
      }
      for (const KeyOutcome& outcome : outcomes_) act_on(outcome);
    }
  }

  void act_on(const KeyOutcome& outcome) {
    switch (outcome.kind) {
      case KeyOutcome::press:
      case KeyOutcome::repeat:
        send(outcome.key->make, outcome.key->make_length);
        js_sent(outcome.kind == KeyOutcome::press ? kSentPress : kSentRepeat, outcome.key->dom_code);
        break;
      case KeyOutcome::release:
        send(outcome.key->break_code, outcome.key->break_length);
        js_sent(kSentRelease, outcome.key->dom_code);
        break;
      case KeyOutcome::fullscreen:
        js_fullscreen();
        break;
      case KeyOutcome::screenshot:
        render();
        js_screenshot(rgba_.data());
        break;
      case KeyOutcome::pause:   // Alt+Pause: the page's pause is still to come; until then
      case KeyOutcome::resume:  // the policy only holds input back while "paused"
        break;
    }
  }

  static void send(const uint8_t* bytes, int length) {
    for (int i = 0; i < length; ++i) host_queue_key_byte(bytes[i]);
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
  KeyPolicy keys_;
  std::vector<KeyOutcome> outcomes_;
  double next_present_ms_ = 0;
  double last_turn_ms_ = 0;
};

}  // namespace

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_web_host(const Settings& settings) { return std::make_unique<WebHost>(settings); }

}  // namespace vpc
