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
// The whole script is written out through the safe writer now and then and at the end.
#pragma once

#include <cstdint>
#include <string>

#include "vpc/hosts/headless/headless_script.h"
#include "vpc/hosts/host.h"

namespace vpc {

class Recording {
 public:
  // `profile`: the VPC_PROFILE the session runs with, or "" for the default.
  Recording(std::string file, std::string profile);

  // The lock keys on at boot: the replay must start with the same.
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
  // Writes the script out if it changed; "" or the safe writer's message.
  std::string save();

 private:
  std::string file_;
  std::string profile_;
  std::string locks_ = "none";
  std::string text_;
  bool changed_ = true;
  Counters last_;
};

}  // namespace vpc
