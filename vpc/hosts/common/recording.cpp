// The recording of a window session, as a headless script.
#include "vpc/hosts/common/recording.h"

#include <utility>

namespace vpc {

namespace {

constexpr uint64_t kReplayGraceMargin = 1000;

}  // namespace

std::string recording_format_problem(std::string_view first_line) {
  if (first_line.substr(0, kRecordingFirstLine.size()) != kRecordingFirstLine) return "";
  const std::string format = "(recording format " + std::to_string(kRecordingFormat) + ")";
  if (first_line.find(format) != std::string_view::npos) return "";
  return "a recording made by an earlier version of the window (its first line names no recording format " +
         std::to_string(kRecordingFormat) +
         "): the machine's counters meant other points of a run then, so it cannot be replayed exactly; record the "
         "session again";
}

Recording::Recording(std::string file, std::string profile) : file_(std::move(file)), profile_(std::move(profile)) {}

std::string Recording::open() { return out_.open(file_); }

void Recording::lock_keys(uint8_t flags) {
  locks_.clear();
  for (auto [bit, name] : {std::pair{0x40, "caps"}, std::pair{0x20, "num"}, std::pair{0x10, "scroll"}})
    if (flags & bit) locks_ += (locks_.empty() ? "" : ",") + std::string(name);
  if (locks_.empty()) locks_ = "none";
}

void Recording::step(uint64_t target, const Counters& at, const std::vector<ScriptCommand>& commands) {
  if (target > last_.time_ns) {
    ScriptCommand wait;
    wait.action = ScriptAction::wait;
    wait.counter = ScriptCounter::time;
    wait.count = target - last_.time_ns;
    add(wait);
  }
  for (const ScriptCommand& command : commands) add(command);
  last_ = at;
}

void Recording::add(const ScriptCommand& command) {
  unsaved_ += script_line(command);
  unsaved_ += '\n';
}

void Recording::end(const Counters& now, int status) {
  ScriptCommand exit;
  exit.action = ScriptAction::exit;
  exit.count = static_cast<uint64_t>(status);
  step(now.time_ns + 1, now, {exit});
}

void Recording::finish(const Counters& now) {
  ScriptCommand grace;
  grace.action = ScriptAction::grace;
  grace.count = (now.pictures - last_.pictures) + (now.idles - last_.idles) + kReplayGraceMargin;
  add(grace);
}

std::string Recording::save() {
  if (!first_line_written_) {
    size_t slash = file_.rfind('/');
    unsaved_.insert(0, std::string(kRecordingFirstLine) + " (recording format " + std::to_string(kRecordingFormat) +
                           "): replay with VPC_HOST=headless VPC_SCRIPT=" +
                           (slash == std::string::npos ? file_ : file_.substr(slash + 1)) + " VPC_LOCKS=" + locks_ +
                           (profile_.empty() ? "" : " VPC_PROFILE=" + profile_) + "\n");
    first_line_written_ = true;
  }
  if (unsaved_.empty()) return "";
  // Lines that could not be written (a full disk) are kept and tried again with the next.
  std::string error = out_.append(unsaved_);
  if (error.empty()) unsaved_.clear();
  return error;
}

}  // namespace vpc
