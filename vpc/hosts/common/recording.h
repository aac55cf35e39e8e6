// The recording of a session in the window (VPC_RECORD): a headless script of what the
// player did, each step after a wait on the machine's time from the step before, to the
// nanosecond. Input reaches the machine as steps stamped with a mark on its time (just
// after the boundary at which the window read it), and the headless host posts the
// same steps at the same marks, so it replays the session exactly; a screenshot is
// taken at its boundary itself, where nothing on the screen moves until the machine's
// time does:
//
//   # PebbleDriftSaga session recorded in the window (recording format 2): replay with ... VPC_LOCKS=none
//   wait ns 4120000001
//   press Space
//   wait ns 18730001
//   release Space
//   wait ns 350000000
//   screenshot pds-0001.png
//   wait ns 1
//   close
//
// The file is made once the window is open, and appended to now and then (about once a
// second) and at the end: only what was added since, never the whole again. It replaces
// nothing but an earlier recording (known by its first line, of this format or an
// earlier one) or an empty file. A recording made before the machine kept its time this
// way (its first line names no format) is refused by the headless host, never replayed
// wrongly.
//
// A session ended by SIGINT (Ctrl+C), SIGTERM or SIGHUP ends its recording as a closed
// window does, from the signal's handler: the lines not yet saved, a wait to the last
// point at which the window saw the machine, and `exit 130` (128 and the signal's
// number, as a shell tells of it) with a comment that names the signal:
//
//   wait ns 5021000
//   exit 130   # the session ended by SIGINT
//
// and then the signal takes its default course. The library's own SIGINT handler (the
// program's report) runs first, and passes the signal on to this one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/safe_file.h"
#include "vpc/hosts/common/front_end.h"
#include "vpc/hosts/common/script.h"
#include "vpc/hosts/host.h"

namespace vpc {

// The first line's beginning, and the format its words name.
inline constexpr std::string_view kRecordingFirstLine = "# PebbleDriftSaga session recorded in the window";
inline constexpr int kRecordingFormat = 2;
// "" when a script's first line may be run: it is no recording, or one of this format.
// Else why not, for a message.
std::string recording_format_problem(std::string_view first_line);

class Recording : public SessionLog {
 public:
  // `profile`: the VPC_PROFILE the session runs with, or "" for the default.
  Recording(std::string file, std::string profile);
  ~Recording() override;

  // "" when the file can be made (its folder is there to write in, and nothing is in
  // its place but an earlier recording or an empty file), else why not. Makes nothing.
  std::string check() const;
  // Makes the file, empty: "" or the safe writer's message. Nothing is written until
  // the first save, when the lock keys are known.
  std::string open();
  // From now on SIGINT, SIGTERM and SIGHUP end the recording (above), where they take
  // their default course (an ignored one stays ignored); meanwhile every call of this
  // recording holds them back while it changes it. Once the file is open.
  void end_at_signals();

  // The lock keys on at boot (before the first save): the replay must start with the same.
  void lock_keys(uint8_t flags) override;
  // A step of the session: what the machine applied once its time had reached
  // `target`, at counters `at`, written as the script's lines.
  void step(uint64_t target, const Counters& at, const std::vector<ScriptCommand>& commands) override;
  // The machine's counters as the window saw them (at each of its boundaries): where a
  // signal's end is recorded.
  void seen(const Counters& now) override;
  // The session ended with `status` at counters `now` (the display lost).
  void end(const Counters& now, int status) override;
  // The program ended by itself at counters `now`: the replay may need more than the
  // default grace to reach its end.
  void finish(const Counters& now) override;
  // Appends what was added since the last save; "" or the safe writer's message.
  std::string save() override;

 private:
  class HeldBack;
  void add(const ScriptCommand& command);
  void make_first_line();
  void make_tail();
  static void at_signal(int sig);

  std::string file_;
  std::string profile_;
  std::string locks_ = "none";
  io::AppendedFile out_;
  std::string first_line_;  // the line that names the replay's settings
  bool first_line_written_ = false;
  std::string unsaved_;     // lines added since the last save
  Counters last_;           // where the last step was applied
  Counters seen_;           // where the window last saw the machine
  std::string tail_;        // the wait from last_ to seen_, the line a signal's end adds
  std::string endings_[3];  // the exit line for SIGINT, SIGTERM and SIGHUP
  bool ended_ = false;      // the exit (or grace) line is in
  bool signals_ = false;    // end_at_signals was called
};

}  // namespace vpc
