// The recording of a window session, as a headless script.
#include "vpc/hosts/window/recording.h"

#include <utility>

#include "io/safe_file.h"

namespace vpc {

namespace {

constexpr uint64_t kReplayGraceMargin = 1000;

}  // namespace

Recording::Recording(std::string file, std::string profile) : file_(std::move(file)), profile_(std::move(profile)) {}

void Recording::lock_keys(uint8_t flags) {
  locks_.clear();
  for (auto [bit, name] : {std::pair{0x40, "caps"}, std::pair{0x20, "num"}, std::pair{0x10, "scroll"}})
    if (flags & bit) locks_ += (locks_.empty() ? "" : ",") + std::string(name);
  if (locks_.empty()) locks_ = "none";
  changed_ = true;
}

void Recording::at(const Counters& now, ScriptCounter which) {
  uint64_t delta = which == ScriptCounter::pictures ? now.pictures - last_.pictures
                   : which == ScriptCounter::idles  ? now.idles - last_.idles
                                                    : now.port_accesses - last_.port_accesses;
  ScriptCommand wait;
  wait.action = ScriptAction::wait;
  wait.counter = which;
  wait.count = delta;
  if (delta > 0) add(wait);
  last_ = now;
}

void Recording::add(const ScriptCommand& command) {
  text_ += script_line(command);
  text_ += '\n';
  changed_ = true;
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
  grace.count = (now.pictures - last_.pictures) + (now.idles - last_.idles) + kReplayGraceMargin;
  add(grace);
}

std::string Recording::save() {
  if (!changed_) return "";
  changed_ = false;
  size_t slash = file_.rfind('/');
  std::string whole = "# PebbleDriftSaga session recorded in the window: replay with VPC_HOST=headless VPC_SCRIPT=" +
                      (slash == std::string::npos ? file_ : file_.substr(slash + 1)) + " VPC_LOCKS=" + locks_ +
                      (profile_.empty() ? "" : " VPC_PROFILE=" + profile_) + "\n" + text_;
  return io::write_file_safely(file_, whole.data(), whole.size());
}

}  // namespace vpc
