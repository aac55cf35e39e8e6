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
// The file is made when the window is open and appended to now and then (about once a
// second) and at the end: only what was added since, never the whole again. A
// recording made before the machine kept its time this way (its first line names no
// format) is refused by the headless host, never replayed wrongly.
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

  // Makes the file, empty: "" or the safe writer's message. Nothing is written until
  // the first save, when the lock keys are known.
  std::string open();
  // The lock keys on at boot (before the first save): the replay must start with the same.
  void lock_keys(uint8_t flags) override;
  // A step of the session: what the machine applied once its time had reached
  // `target`, at counters `at`, written as the script's lines.
  void step(uint64_t target, const Counters& at, const std::vector<ScriptCommand>& commands) override;
  // The session ended with `status` at counters `now` (the display lost).
  void end(const Counters& now, int status) override;
  // The program ended by itself at counters `now`: the replay may need more than the
  // default grace to reach its end.
  void finish(const Counters& now) override;
  // Appends what was added since the last save; "" or the safe writer's message.
  std::string save() override;

 private:
  void add(const ScriptCommand& command);

  std::string file_;
  std::string profile_;
  std::string locks_ = "none";
  io::AppendedFile out_;
  bool first_line_written_ = false;
  std::string unsaved_;  // lines added since the last save
  Counters last_;        // where the last step was applied
};

}  // namespace vpc
