// The recording of a window session, as a headless script.
#include "vpc/hosts/window/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/quoted.h"

namespace vpc {

namespace {

constexpr uint64_t kReplayGraceMargin = 1000;
// Serves both to write the first line and to recognise an earlier recording, so changing it makes
// existing recordings irreplaceable unless they are empty.
constexpr const char* kFirstLineStart = "# PebbleDriftSaga session recorded in the window:";
// What a recording may replace: an earlier one, or an empty file.
constexpr io::Replaceable kEarlierRecording = {kFirstLineStart, "a recording of a session", true};

}  // namespace

Recording::Recording(std::string file, std::string profile) : file_(std::move(file)), profile_(std::move(profile)) {}

std::string Recording::check() const {
  if (std::string refused = io::check_replaceable(file_, kEarlierRecording); !refused.empty()) return refused;
  // A file already there passed the check above, so the folder is tested only when the file must
  // be created.
  if (::access(file_.c_str(), F_OK) == 0) return "";
  const size_t slash = file_.rfind('/');
  // A bare name means the current folder, and "/name" needs its own case because the part before
  // its slash is empty.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file_.substr(0, slash);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return io::quoted(file_) + ": cannot create it: " + std::strerror(errno);
  return "";
}

std::string Recording::open() { return out_.open(file_, &kEarlierRecording); }

void Recording::lock_keys(uint8_t flags) {
  // Starting afresh lets a later call replace the earlier setting; flags 0x50 give "caps,scroll".
  locks_.clear();
  for (auto [bit, name] : {std::pair{0x40, "caps"}, std::pair{0x20, "num"}, std::pair{0x10, "scroll"}})
    if (flags & bit) locks_ += (locks_.empty() ? "" : ",") + std::string(name);
  if (locks_.empty()) locks_ = "none";
}

// Only the counter `which` is written, but all of them move on in last_, so the next wait counts
// from this event. With idles going from 100 to 512 the line waits for 412. Counters must not run
// backwards: the unsigned difference would wrap to a huge wait.
void Recording::at(const Counters& now, ScriptCounter which) {
  uint64_t delta = which == ScriptCounter::pictures ? now.pictures - last_.pictures
                   : which == ScriptCounter::idles  ? now.idles - last_.idles
                                                    : now.port_accesses - last_.port_accesses;
  ScriptCommand wait;
  wait.action = ScriptAction::wait;
  wait.counter = which;
  wait.count = delta;
  // Events at the same counter value follow one another with no wait between them.
  if (delta > 0) add(wait);
  last_ = now;
}

void Recording::add(const ScriptCommand& command) {
  unsaved_ += script_line(command);
  unsaved_ += '\n';
}

void Recording::end(const Counters& now, int status) {
  at(now, ScriptCounter::ports);
  ScriptCommand exit;
  exit.action = ScriptAction::exit;
  exit.count = static_cast<uint64_t>(status);
  add(exit);
}

void Recording::finish(const Counters& now) {
  ScriptCommand grace;
  grace.action = ScriptAction::grace;
  // Pictures and idles since the last event are added together, then the margin: 35 and 412 give
  // 1447.
  grace.count = (now.pictures - last_.pictures) + (now.idles - last_.idles) + kReplayGraceMargin;
  add(grace);
}

std::string Recording::save() {
  if (!first_line_written_) {
    size_t slash = file_.rfind('/');
    // Goes in front of events already queued, since the lock keys may be set after construction
    // but must head the script.
    unsaved_.insert(0, std::string(kFirstLineStart) + " replay with VPC_HOST=headless VPC_SCRIPT=" +
                           (slash == std::string::npos ? file_ : file_.substr(slash + 1)) + " VPC_LOCKS=" + locks_ +
                           (profile_.empty() ? "" : " VPC_PROFILE=" + profile_) + "\n");
    // Set before the write is tried: after a failure the line is still in unsaved_, and inserting
    // it again would double it.
    first_line_written_ = true;
  }
  if (unsaved_.empty()) return "";
  // Lines that could not be written (a full disk) are kept and tried again with the next.
  std::string error = out_.append(unsaved_);
  if (error.empty()) unsaved_.clear();
  return error;
}

}  // namespace vpc
