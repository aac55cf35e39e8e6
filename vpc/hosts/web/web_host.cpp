// The web host: the machine's monitor, keyboard, mouse and gamepad in a browser page,
// with the virtual PC compiled to WebAssembly.
//
// It reads the page's input and hands pictures to the page's canvas, both through the
// small set of functions that page.js puts on the Module object:
//
//   pdsOpen(codes, aspect, keys)  the DOM codes of the keys the machine has, comma-
//                           separated; whether the picture is stretched to 4:3; the
//                           page's own keys, {help, pause}, for its help line
//   pdsTakeInput()          the next input event, or null: {kind, code, repeat, ctrl}
//                           for keys, {kind, dx, dy, width, height} for a motion of
//                           the mouse over a picture of that size (device pixels),
//                           {kind, buttons} for the mouse's buttons, {kind} for the
//                           Pause button, {kind, pad, button, down} for a gamepad's
//                           button (the Gamepad API's standard mapping), {kind, pad,
//                           x, y} for its left stick (thousandths), {kind, pad} for a
//                           gamepad gone
//   pdsSent(kind, code)     a key event that reached the machine (for the page's record)
//   pdsFullscreen()         Alt+Enter: fullscreen on or off
//   pdsPresent(rgba, n, part)  a new 320 x 200 RGBA picture, which the page keeps and
//                           draws at its next animation frame; n pictures so far; part,
//                           {x, y, width, height}: what changed since the last one
//   pdsScreenshot(rgba)     the screenshot key: the picture, downloaded as a PNG
//   pdsPaused(on)           the machine is paused, or goes on
//   pdsMouseInUse()         the program uses the mouse: the page hides its own pointer
//   pdsTitle(title)         the program's title (screen_set_app_title), for the tab
//   pdsOverlay(cards)       where the page defines it: the overlay's cards changed
//                           (overlay.h), [{kind, lines}] with kind "paused",
//                           "screenshot" or "keys", the first line the card's title;
//                           pds_overlay_layout lays them out with their bitmaps
//   pdsWait(ms)             a promise that settles after ms, or sooner on input
//   pdsHolding()            a test holds the machine from its boot (below)
//   pdsHeld(p, i, a)        the machine is held at these counters (pictures, idles,
//                           port accesses), the picture presented
//   pdsNextStep()           a promise of how far the machine may run: {counter, count}
//   pdsAudio(samples)       the machine's sound since the last call: 16-bit stereo
//                           frames at 44100 Hz (Int16Array, left and right), which the
//                           page plays through its AudioWorklet once the player's first
//                           key or tap has let it start (VPC_SOUND=0: never called)
//
// The key policy (vpc/hosts/keys/key_policy.h) is the window's: the page hands over
// every key event of a key the machine has, and this host decides what reaches the
// machine, playing each key as VPC_KEYS maps it (key_map.h; the query string gives it). For example, a press of the grey Up arrow arrives as {kind: 1, code:
// "ArrowUp"}, becomes E0h 48h in the keyboard controller's FIFO and is recorded as
// pdsSent(1, "ArrowUp"); its release is {kind: 2, ...}, E0h C8h and pdsSent(3, ...).
// The on-screen keys arrive the same way, as the keys they stand for; a gamepad's
// buttons and stick become keys here, as in the window (vpc/hosts/keys/gamepad_keys.h).
//
// The machine calls the page only at its boundaries (host.h), as it calls the window,
// through the same front end (vpc/hosts/common/front_end.h): poll() takes the page's
// input into the front end, which hands it to the machine as a step just after the
// boundary, and gives the page a new picture about once a display frame when the
// screen memory or the DAC changed (only the part that changed); wait() suspends the
// WebAssembly stack (Asyncify) for the time asked, or until input arrives, so the page
// keeps drawing and taking input and an idle program costs the browser next to
// nothing. A program that runs without waiting (an unthrottled machine) still gives
// the browser a turn from poll() once a display frame has passed.
//
// Paused (Alt+Pause, or the page's Pause button), the machine holds still at its
// boundary, as in the window: its clock stands, and the key policy lets no key through
// until the pause keys (or Resume) come again; the page says "Paused: Alt+Pause". A
// test holds the machine at a boundary of its choosing: it asks for a step to a mark,
// as a headless script's `wait` line does, and the machine is held at the first
// boundary after it, where the test gives its input through the page.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vpc/hosts/host.h"
#include "vpc/hosts/keys/gamepad_keys.h"
#include "vpc/hosts/keys/key_policy.h"
#include "vpc/hosts/keys/scancodes.h"
#include "vpc/hosts/common/front_end.h"
#include "vpc/hosts/common/host_settings.h"
#include "vpc/hosts/common/overlay.h"
#include "vpc/hosts/common/placement.h"
#include "vpc/hosts/keys/key_map.h"

namespace vpc {

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
constexpr double kFrameMs = 1000.0 / 60;      // a display frame: how often poll() looks for a new picture
constexpr double kLongestRunMs = 1000.0 / 60;  // between turns of the browser
constexpr double kPausedWaitMs = 1000;         // a paused machine looks at its input this often, or on input
constexpr size_t kSoundHandedOver = kAudioRate / 100 * 2;  // samples: 10 ms of frames

// The page's own keys as the key policy (key_policy.h) names them, for the page's help
// line.
const std::string kPageKeysHelp = std::string(kFullscreenKeys) + ": fullscreen \u00b7 " + kScreenshotKeys +
                                  ": screenshot \u00b7 " + kPauseKeys + ": pause \u00b7 " + kHelpKeys + ": keys";

// The picture's rule (VPC_ASPECT, VPC_SCALING) and the overlay, for the page's calls
// below: one page, one machine.
PictureRule page_rule;
Overlay page_overlay("The page's own keys");

// The kinds of input event pdsTakeInput hands over; page.js uses the same numbers.
enum PageEvent {
  kNone = 0,
  kKeyDown = 1,
  kKeyUp = 2,
  kFocusLost = 3,
  kMouseMotion = 4,
  kMouseButtons = 5,
  kPauseButton = 6,
  kPadButton = 7,
  kPadStick = 8,
  kPadGone = 9,
};
// The kinds pdsSent records, as "1 ArrowUp".
enum SentKind { kSentPress = 1, kSentRepeat = 2, kSentRelease = 3 };
// The counters a test's step names, as pdsNextStep gives them.
enum StepCounter { kStepRelease = 0, kStepPictures = 1, kStepIdles = 2, kStepPorts = 3 };

// An input event as the page gave it.
struct PageInput {
  int kind = kNone;
  char code[32] = "";
  bool repeat = false, ctrl = false;
  int dx = 0, dy = 0, width = 0, height = 0;  // mouse motion over a picture of width x height
  unsigned buttons = 0;
  int pad = 0, button = 0;    // a gamepad and its button
  bool down = false;
  int stick_x = 0, stick_y = 0;  // thousandths
};

// clang-format off
EM_JS(void, js_open, (const char* codes, int aspect, const char* help, const char* pause), {
  Module.pdsOpen(UTF8ToString(codes), aspect != 0, {help: UTF8ToString(help), pause: UTF8ToString(pause)});
});
// Fills `values` (kind, repeat, ctrl, dx, dy, width, height, buttons, pad, button, down,
// x, y) and `code`.
EM_JS(int, js_take_input, (char* code, int size, int* values), {
  var event = Module.pdsTakeInput();
  if (!event) return 0;
  stringToUTF8(event.code || "", code, size);
  var fields = [event.kind, event.repeat ? 1 : 0, event.ctrl ? 1 : 0, event.dx | 0, event.dy | 0,
                event.width | 0, event.height | 0, event.buttons | 0, event.pad | 0, event.button | 0,
                event.down ? 1 : 0, event.x | 0, event.y | 0];
  for (var i = 0; i < fields.length; ++i) HEAP32[(values >> 2) + i] = fields[i];
  return event.kind;
});
EM_JS(void, js_sent, (int kind, const char* code), {
  Module.pdsSent(kind, UTF8ToString(code));
});
EM_JS(void, js_fullscreen, (), {
  Module.pdsFullscreen();
});
EM_JS(void, js_present, (const uint8_t* rgba, double pictures, int x, int y, int width, int height), {
  Module.pdsPresent(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4), pictures, {x: x, y: y, width: width, height: height});
});
EM_JS(void, js_screenshot, (const uint8_t* rgba), {
  Module.pdsScreenshot(HEAPU8.slice(rgba, rgba + 320 * 200 * 4));
});
EM_JS(void, js_paused, (int on), {
  Module.pdsPaused(on != 0);
});
EM_JS(void, js_title, (const char* title), {
  if (Module.pdsTitle) Module.pdsTitle(UTF8ToString(title));
});
EM_JS(void, js_mouse_in_use, (), {
  Module.pdsMouseInUse();
});
// `cards`: the cards' kinds and lines, a card a line of text, its fields split by
// U+001F ("keys\x1fThe page's own keys\x1fAlt+Enter  fullscreen and back...").
EM_JS(void, js_overlay, (const char* cards), {
  if (!Module.pdsOverlay) return;
  var text = UTF8ToString(cards);
  Module.pdsOverlay(text ? text.split("\n").map(function (card) {
    var fields = card.split(String.fromCharCode(31));
    return {kind: fields[0], lines: fields.slice(1)};
  }) : []);
});
EM_ASYNC_JS(void, js_wait, (double ms), {
  await Module.pdsWait(ms);
});
EM_JS(int, js_holding, (), {
  return Module.pdsHolding() ? 1 : 0;
});
EM_JS(void, js_held, (double pictures, double idles, double ports), {
  Module.pdsHeld(pictures, idles, ports);
});
// The step's count; its counter goes to *counter.
EM_JS(void, js_audio, (const int16_t* samples, int count), {
  Module.pdsAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
EM_ASYNC_JS(double, js_next_step, (int* counter), {
  var step = await Module.pdsNextStep();
  HEAP32[counter >> 2] = step.counter;
  return step.count;
});
// clang-format on

// The Gamepad API's standard mapping: the buttons that play, as GamepadKeys has them.
bool gamepad_button(int standard, GamepadKeys::Button& button) {
  switch (standard) {
    case 0: button = GamepadKeys::a; return true;
    case 1: button = GamepadKeys::b; return true;
    case 2: button = GamepadKeys::x; return true;
    case 3: button = GamepadKeys::y; return true;
    case 4: button = GamepadKeys::left_shoulder; return true;
    case 5: button = GamepadKeys::right_shoulder; return true;
    case 8: button = GamepadKeys::back; return true;
    case 9: button = GamepadKeys::start; return true;
    case 12: button = GamepadKeys::dpad_up; return true;
    case 13: button = GamepadKeys::dpad_down; return true;
    case 14: button = GamepadKeys::dpad_left; return true;
    case 15: button = GamepadKeys::dpad_right; return true;
  }
  return false;
}

Counter step_counter(int which) {
  switch (which) {
    case kStepPictures: return Counter::pictures;
    case kStepIdles: return Counter::idles;
    case kStepPorts: return Counter::ports;
  }
  return Counter::time;
}

constexpr uint32_t kHoldTag = 0x484F4C44;  // a test's step to its hold

class WebHost : public Host, public FrontEndScreen {
 public:
  explicit WebHost(const PlayerSettings& settings)
      : rgb_(kScreenBytes * 3), rgba_(kScreenBytes * 4, 255), front_(*this, settings.gamepad, nullptr),
        sound_on_(settings.sound) {
    if (sound_on_) keep_audio();
    page_rule = {settings.aspect, settings.scaling};
    KeyMap key_map;
    KeyMap::parse(settings.keys, key_map);  // checked with the settings
    if (!settings.keys.empty()) front_.map_keys(key_map);
    std::string codes;
    int count = 0;
    const KeyScanCode* keys = all_keys(count);
    for (int i = 0; i < count; ++i) {
      if (i) codes += ',';
      codes += keys[i].dom_code;
    }
    js_open(codes.c_str(), settings.aspect ? 1 : 0, kPageKeysHelp.c_str(), kPauseKeys);
    last_turn_ms_ = emscripten_get_now();
    // The counters stand at 0: a test's first step counts from the boot, as a script's
    // first wait does.
    holding_ = js_holding() != 0;
    if (holding_) {
      keep_input_log();
      hold();
    }
  }

  // The page shows what the monitor showed when the program ended, and has its sound.
  ~WebHost() override {
    present();
    hand_over_sound(true);
  }

  void poll() override {
    take_input();
    front_.at_boundary();
    hand_over_sound();
    if (program_title() != title_given_) {  // the program named itself: the page's title
      title_given_ = program_title();
      if (title_given_) js_title(title_given_);
    }
    if (page_overlay.update(emscripten_get_now() / 1000)) tell_overlay();
    if (holding_ && hold_reached()) hold();
    const double now = emscripten_get_now();
    if (now >= next_look_ms_) {
      show_changes();
      next_look_ms_ = now + kFrameMs;
    }
    if (now - last_turn_ms_ >= kLongestRunMs) give_turn(0);
  }

  // The picture made before the wait reaches the page first: the wait may be long.
  void wait(uint64_t ns) override {
    show_changes();
    give_turn(host_paused() ? kPausedWaitMs : static_cast<double>(ns) / 1e6);
    take_input();
  }

  // ---- What the front end asks of the page ----
  void toggle_fullscreen() override { js_fullscreen(); }
  void show_paused(bool paused) override {
    if (paused) present();
    js_paused(paused ? 1 : 0);
    page_overlay.set_paused(paused);
  }
  void toggle_help() override { page_overlay.toggle_keys(); }
  std::string save_screenshot(const uint8_t rgb[320 * 200 * 3]) override {
    for (int p = 0; p < kScreenBytes; ++p) {
      rgba_[p * 4] = rgb[p * 3];
      rgba_[p * 4 + 1] = rgb[p * 3 + 1];
      rgba_[p * 4 + 2] = rgb[p * 3 + 2];
    }
    js_screenshot(rgba_.data());
    render(ScreenPart{});  // the page's picture as it was
    return "";
  }
  void key_sent(KeyOutcome::Kind kind, const KeyScanCode* key) override {
    js_sent(kind == KeyOutcome::press ? kSentPress : kind == KeyOutcome::repeat ? kSentRepeat : kSentRelease,
            key->dom_code);
  }

 private:
  void give_turn(double ms) {
    js_wait(ms);
    last_turn_ms_ = emscripten_get_now();
    if (page_overlay.update(last_turn_ms_ / 1000)) tell_overlay();
  }

  // The overlay's cards to the page, as js_overlay takes them.
  static void tell_overlay() {
    static const char* const kKinds[] = {"paused", "screenshot", "keys"};
    std::string text;
    for (const OverlayCard& card : page_overlay.cards()) {
      if (!text.empty()) text += '\n';
      text += kKinds[card.kind];
      for (const std::string& line : card.lines) text += "\x1f" + line;
    }
    js_overlay(text.c_str());
  }

  // ---- Input ---------------------------------------------------------------------------
  void take_input() {
    PageInput input;
    int values[13];
    while ((input.kind = js_take_input(input.code, sizeof input.code, values)) != kNone) {
      input.repeat = values[1] != 0;
      input.ctrl = values[2] != 0;
      input.dx = values[3];
      input.dy = values[4];
      input.width = values[5];
      input.height = values[6];
      input.buttons = static_cast<unsigned>(values[7]);
      input.pad = values[8];
      input.button = values[9];
      input.down = values[10] != 0;
      input.stick_x = values[11];
      input.stick_y = values[12];
      take(input);
    }
  }

  void take(const PageInput& input) {
    switch (input.kind) {
      case kKeyDown:
      case kKeyUp:
        if (const KeyScanCode* key = key_by_dom_code(input.code))
          front_.key({input.kind == kKeyDown ? KeyEvent::down : KeyEvent::up, key, input.repeat, input.ctrl});
        break;
      case kPadButton: {
        GamepadKeys::Button button;
        if (gamepad_button(input.button, button)) front_.gamepad_button(input.pad, button, input.down);
        break;
      }
      case kPadStick:
        front_.gamepad_stick(input.pad, input.stick_x / 1000.0, input.stick_y / 1000.0);
        break;
      case kPadGone:
        front_.gamepad_gone(input.pad);
        break;
      case kFocusLost:
        front_.focus_lost();
        break;
      case kMouseMotion:
        if (input.width > 0 && input.height > 0) {
          Placement picture;
          picture.width = input.width;
          picture.height = input.height;
          front_.mouse_motion(input.dx, input.dy, picture);
        }
        break;
      case kMouseButtons:
        front_.mouse_buttons(input.buttons);
        break;
      case kPauseButton:
        front_.pause_button();
        break;
    }
  }

  // ---- A test's hold ---------------------------------------------------------------------
  // The test's last step was applied: the machine is held at this boundary.
  bool hold_reached() {
    take_applied_input(applied_);
    for (const AppliedStep& step : applied_.steps)
      if (step.tag == kHoldTag) return true;
    return false;
  }

  // The machine stays at this boundary until the test gives the next step; the input the
  // test gave meanwhile reaches it just after, as any input the page takes does.
  void hold() {
    present();
    const Counters& now = counters();
    js_held(static_cast<double>(now.pictures), static_cast<double>(now.idles), static_cast<double>(now.port_accesses));
    int counter = kStepRelease;
    const double count = js_next_step(&counter);
    take_input();
    front_.at_boundary();
    if (counter == kStepRelease) {
      holding_ = false;
      return;
    }
    post_input({step_counter(counter), static_cast<uint64_t>(count), true}, {}, kHoldTag);
  }

  // ---- Sound ----------------------------------------------------------------------------
  // The frames go to the page 10 ms at a time (the last of them when the program
  // ends), which keeps the page's calls and its worklet's messages few.
  void hand_over_sound(bool all = false) {
    if (!sound_on_) return;
    take_audio(sound_);
    if (sound_.empty() || (!all && sound_.size() < kSoundHandedOver)) return;
    js_audio(sound_.data(), static_cast<int>(sound_.size()));
    sound_.clear();
  }

  // ---- Pictures --------------------------------------------------------------------------
  void show_changes() {
    if (!mouse_in_use_ && host_mouse_in_use()) {
      mouse_in_use_ = true;
      js_mouse_in_use();
    }
    ScreenPart part;
    if (front_.changed(part, false)) send(part);
  }

  // The screen through the DAC into rgb_, and the part of it in rgba_, the page's form.
  void render(const ScreenPart& part) {
    host_render_screen(rgb_.data());
    for (int y = part.top; y <= part.bottom; ++y)
      for (int x = part.left; x <= part.right; ++x) {
        const int p = y * kScreenWidth + x;
        rgba_[p * 4] = rgb_[p * 3];
        rgba_[p * 4 + 1] = rgb_[p * 3 + 1];
        rgba_[p * 4 + 2] = rgb_[p * 3 + 2];
      }
  }

  void send(const ScreenPart& part) {
    render(part);
    js_present(rgba_.data(), static_cast<double>(counters().pictures), part.left, part.top,
               part.right - part.left + 1, part.bottom - part.top + 1);
  }

  // The whole screen to the page, whether it changed or not.
  void present() {
    ScreenPart all;
    front_.changed(all, true);
    send(all);
  }

  std::vector<uint8_t> rgb_;
  std::vector<uint8_t> rgba_;
  FrontEnd front_;
  bool sound_on_ = true;
  std::vector<int16_t> sound_;
  AppliedInput applied_;
  bool mouse_in_use_ = false;
  const char* title_given_ = nullptr;  // the program's title the page shows
  bool holding_ = false;
  double next_look_ms_ = 0;
  double last_turn_ms_ = 0;
};

}  // namespace

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_web_host(const Settings&) {
  return std::make_unique<WebHost>(player_settings_from_environment());
}

}  // namespace vpc

// The picture's place in a room of width x height device pixels, for the page's
// layout: the window's placement (vpc/hosts/common/placement.h), by VPC_SCALING, so
// that the page and the window show the screen alike. Gives x, y, width, height, the
// whole-number scales across and down, and 1 where the picture is whole blocks (else
// 0: a sharp picture, drawn in two steps: the screen at the scales with the nearest
// pixels, then one linear step down to width x height), in that order.
extern "C" EMSCRIPTEN_KEEPALIVE const int* pds_place_picture(int width, int height, int aspect) {
  static int placed[7];
  const vpc::Placement p = vpc::place_picture(width, height, {aspect != 0, vpc::page_rule.scaling});
  placed[0] = p.x;
  placed[1] = p.y;
  placed[2] = p.width;
  placed[3] = p.height;
  placed[4] = p.scale_x;
  placed[5] = p.scale_y;
  placed[6] = p.whole() ? 1 : 0;
  return placed;
}

// The overlay's cards laid out over a picture placed at x, y, width x height device
// pixels (overlay.h): the count, then for each card its kind (0 paused, 1 screenshot,
// 2 keys), x, y, scale, the bitmap's columns and rows and the address of its RGBA
// pixels, 7 numbers a card; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const int* pds_overlay_layout(int x, int y, int width, int height) {
  static std::vector<vpc::OverlayCard> cards;
  static std::vector<int> laid;
  vpc::Placement picture;
  picture.x = x;
  picture.y = y;
  picture.width = width;
  picture.height = height;
  cards = vpc::page_overlay.layout(picture);
  laid.assign(1, static_cast<int>(cards.size()));
  for (const vpc::OverlayCard& card : cards)
    laid.insert(laid.end(), {static_cast<int>(card.kind), card.x, card.y, card.scale, card.columns, card.rows,
                             static_cast<int>(reinterpret_cast<intptr_t>(card.rgba.data()))});
  return laid.data();
}

// The page downloaded screenshot `number`, named as the window names its files
// (pds-0001.png): the overlay's card says so, and where the browser put it.
extern "C" EMSCRIPTEN_KEEPALIVE void pds_overlay_screenshot(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "pds-%04d.png", number);
  vpc::page_overlay.screenshot_saved(name, "the browser's downloads", emscripten_get_now() / 1000);
}

// The program's return from main after it has waited comes back to the page, not to
// the C runtime, which returns from main only once: the page then ends the program
// here, with main's value, as the C runtime ends a program whose main returned.
extern "C" EMSCRIPTEN_KEEPALIVE void pds_exit(int status) { std::exit(status); }
