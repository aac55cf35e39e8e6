// What every host with a player in front of it does alike (the SDL window, the page):
// the one front end that their thin adapters feed and draw from.
//
// In: the adapter reads its events when the machine calls it (Host::poll and
// Host::wait, at the machine's boundaries) and hands them here: keys of the host's
// keyboard and on-screen keys (played as VPC_KEYS maps them, key_map.h; the key policy
// of vpc/hosts/keys/key_policy.h decides what reaches the machine: the host keeps
// Alt+Enter, Ctrl+F5, Alt+Pause and F12), the mouse's motion over the picture and its
// buttons, gamepads (their buttons and left stick play as keys: gamepad_keys.h), the
// window's close.
//
// Out, at each boundary (at_boundary(), from the adapter's poll): everything read since
// the last reaches the machine as one step, stamped with a mark on the machine's time
// just after this boundary, so that it lands at the same point of the run in the
// window, on the page and in a replay; mouse motions read for one step are one motion.
// A screenshot asked for is taken here, of the screen as it stands (the adapter saves
// it). A pause holds the machine still here until the pause keys (or the page's
// Resume) come again; what the pause's end releases reaches the machine in the next
// step, and closing the window ends a pause. Where a recording is kept (the window's
// VPC_RECORD), each step goes into it as the machine applied it, and each screenshot
// with its file's name.
//
// Pictures: changed() gives the part of the screen that differs from what the adapter
// last showed (the rows and columns that changed, or all of it after a change of the
// DAC), so that a still screen costs no drawing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vpc/hosts/common/placement.h"
#include "vpc/hosts/common/script.h"
#include "vpc/hosts/host.h"
#include "vpc/hosts/keys/gamepad_keys.h"
#include "vpc/hosts/keys/key_map.h"
#include "vpc/hosts/keys/key_policy.h"

namespace vpc {

// A record of the session the front end keeps, step by step (the window's recording,
// recording.h).
class SessionLog {
 public:
  virtual ~SessionLog() = default;
  virtual void lock_keys(uint8_t flags) = 0;
  virtual void step(uint64_t target, const Counters& at, const std::vector<ScriptCommand>& commands) = 0;
  virtual void seen(const Counters&) {}  // the machine's counters at a boundary
  virtual void end(const Counters& now, int status) = 0;
  virtual void finish(const Counters& now) = 0;
  virtual std::string save() = 0;  // "" or why the lines could not be written
};

// The part of the screen a picture changed: rows and columns, both ends included.
struct ScreenPart {
  int left = 0, top = 0, right = kShownWidth - 1, bottom = kShownHeight - 1;
};

// What the front end asks of the window or the page.
class FrontEndScreen {
 public:
  virtual ~FrontEndScreen() = default;
  virtual void toggle_fullscreen() = 0;
  virtual void show_paused(bool paused) = 0;
  virtual void toggle_help() {}  // F12: the host's keys over the picture, or no more
  // A screenshot of the 320 x 200 RGB picture: its file's name for the recording, or
  // "" when none was made (the adapter said why).
  virtual std::string save_screenshot(const uint8_t rgb[320 * 200 * 3]) = 0;
  // A key's press, repeat or release handed to the machine (the page keeps a record).
  virtual void key_sent(KeyOutcome::Kind, const KeyScanCode*) {}
};

class FrontEnd {
 public:
  // `recording`: where the session is recorded, or nullptr.
  FrontEnd(FrontEndScreen& screen, bool gamepads, std::unique_ptr<SessionLog> recording);
  ~FrontEnd();
  // What the keys and gamepad buttons play as (VPC_KEYS), before any input.
  void map_keys(const KeyMap& map) { key_map_ = map; }

  // ---- What the player did, as the adapter reads it ----
  void key(const KeyEvent& event);
  void focus_lost();     // the keyboard went elsewhere: what the machine holds is let go
  void pause_button();   // the page's own Pause and Resume, as Alt+Pause
  // The mouse moved by (dx, dy) pixels of the host's over the picture where it is shown.
  void mouse_motion(int dx, int dy, const Placement& picture);
  void mouse_buttons(unsigned buttons);  // bit 0 left, 1 right, 2 middle
  void gamepad_button(int pad, GamepadKeys::Button button, bool down);
  void gamepad_stick(int pad, double x, double y);  // the left stick, each axis -1 to 1
  void gamepad_gone(int pad);
  void close();          // the window's close: the machine ends the program (or tells it)
  void screenshot();     // as Ctrl+F5: one is taken at the next boundary
  // Input read and not yet handed over: the adapter's wait ends early for it.
  bool input_waiting() const;

  // ---- At the machine's boundary (the adapter's poll) ----
  void at_boundary();
  void lock_keys(uint8_t flags);  // the lock keys the session starts with, for the recording
  // The recording's last lines at the end of the process: `status` when the session
  // ends from the host (the display lost), or the program's own end.
  void end_recording(int status);
  void finish_recording();

  // ---- Pictures ----
  // The part that changed since the last call (all of it when `whole`), or false.
  bool changed(ScreenPart& part, bool whole);
  bool paused() const { return keys_.paused(); }

 private:
  void take_outcomes();
  void hand_over();
  void record_applied();
  void take_screenshots();
  void set_buttons(unsigned buttons);

  FrontEndScreen& screen_;
  const bool gamepads_on_;
  std::unique_ptr<SessionLog> recording_;
  bool recording_failed_ = false;
  bool log_kept_ = false;
  KeyMap key_map_;
  KeyPolicy keys_;
  std::vector<KeyOutcome> outcomes_;
  std::map<int, GamepadKeys> pads_;
  std::vector<KeyEvent> pad_events_;
  PointerMotion pointer_;
  unsigned page_buttons_ = 0;     // the mouse's buttons as the host last had them
  unsigned machine_buttons_ = 0;  // and as the machine last got them
  int screenshots_asked_ = 0;
  bool close_asked_ = false;
  bool closed_ = false;  // the close was handed over: the session ends with it

  // The step being gathered, and its lines for the recording.
  std::vector<InputEvent> events_;
  std::vector<ScriptCommand> lines_;
  // The lines of the steps posted and not yet seen applied, in order.
  std::vector<std::vector<ScriptCommand>> posted_lines_;
  size_t posted_applied_ = 0;
  AppliedInput applied_;

  std::vector<uint8_t> shown_screen_, shown_dac_;  // what the adapter shows now
  double recording_saved_at_ = 0;
};

}  // namespace vpc
