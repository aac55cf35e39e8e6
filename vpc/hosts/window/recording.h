// The recording of a window session (VPC_RECORD): a headless script of what the
// player did, each event after a wait on the counter that brought it to the machine.
// The window hands input over exactly when a counter moves, which is where a script's
// `wait` lands too, so the headless host replays the session exactly:
//
//   # PebbleDriftSaga session recorded in the window: replay with ... VPC_LOCKS=none
//   wait idles 412
//   press Space
//   wait ports 1873
//   release Space
//   wait pictures 35
//   screenshot pds-0001.png
//   exit 0
//
// The file is made anew once the window is open, and appended to now and then (about
// once a second) and at the end: only what was added since, never the whole again. It
// replaces nothing but an earlier recording (known by its first line) or an empty file.
// Each event added is one the machine got: the window merges the mouse motions held
// for one counter step into one before it delivers them, so that a session in constant
// motion writes a line a step, not a line a motion.
//
// A session ended by SIGINT (Ctrl+C), SIGTERM or SIGHUP ends its recording as a closed
// window does, from the signal's handler: the lines not yet saved, a wait to the last
// point at which the window saw the machine, and `exit 130` (128 and the signal's
// number, as a shell tells of it) with a comment that names the signal:
//
//   wait ports 5021
//   exit 130   # the session ended by SIGINT
//
// and then the signal takes its default course. The library's own SIGINT handler (the
// program's report) runs first, and passes the signal on to this one.
#pragma once

#include <cstdint>
#include <string>

#include "io/safe_file.h"
#include "vpc/hosts/headless/headless_script.h"
#include "vpc/hosts/host.h"

namespace vpc {

class Recording {
 public:
  // `profile`: the VPC_PROFILE the session runs with, or "" for the default.
  Recording(std::string file, std::string profile);

  // "" when the file can be made (its folder is there to write in, and nothing is in
  // its place but an earlier recording or an empty file), else why not. Makes nothing.
  std::string check() const;
  // Makes the file, empty: "" or the safe writer's message. Nothing is written until
  // the first save, when the lock keys are known.
  std::string open();
  // The lock keys on at boot (before the first save): the replay must start with the same.
  void lock_keys(uint8_t flags);
  // The events that follow reached the machine when counter `which` had reached its
  // value in `now`.
  void at(const Counters& now, ScriptCounter which);
  void add(const ScriptCommand& command);
  // The session ended with `status` (the window closed, the display lost).
  void end(const Counters& now, int status);
  // The program ended by itself: the replay may need more than the default grace to
  // reach its end.
  void finish(const Counters& now);
  // Appends what was added since the last save; "" or the safe writer's message.
  std::string save();

  // From now on SIGINT, SIGTERM and SIGHUP end the recording (above), where they take
  // their default course (an ignored one stays ignored); meanwhile every call of this
  // recording holds them back while it changes it. Once the file is open.
  void end_at_signals();
  // The machine's counters as the window saw them (at each of its looks): where a
  // signal's end is recorded.
  void seen(const Counters& now);
  ~Recording();

 private:
  class HeldBack;
  void make_first_line();
  void make_tail();
  static void at_signal(int sig);

  std::string file_;
  std::string profile_;
  std::string locks_ = "none";
  io::AppendedFile out_;
  std::string first_line_;  // the line that names the replay's settings
  bool first_line_written_ = false;
  std::string unsaved_;  // lines added since the last save
  Counters last_;
  Counters seen_;
  std::string tail_;        // the wait from last_ to seen_, the line a signal's end adds
  std::string endings_[3];  // the exit line for SIGINT, SIGTERM and SIGHUP
  bool ended_ = false;      // the exit (or grace) line is in
  bool signals_ = false;    // end_at_signals was called
};

}  // namespace vpc
