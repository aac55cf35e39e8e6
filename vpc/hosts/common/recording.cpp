// The recording of a window session, as a headless script.
#include "vpc/hosts/common/recording.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <utility>

#include "io/quoted.h"

namespace vpc {

namespace {

constexpr uint64_t kReplayGraceMargin = 1000;
// What a recording may replace: an earlier one (of any format), or an empty file.
constexpr io::Replaceable kEarlierRecording = {kRecordingFirstLine, "a recording of a session", true};

// The signals that end a recording, as a shell reports a process they ended.
constexpr struct {
  int number;
  const char* name;
} kEndingSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
constexpr int kStatusBySignal = 128;

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const auto& s : kEndingSignals) sigaddset(&set, s.number);
  return set;
}

// The recording the signals end, if any: set and cleared with the signals held back.
Recording* volatile ended_at_signal = nullptr;

// The wait from `from` to the machine's time `to`, as a script's line; "" for none.
std::string wait_line(const Counters& from, uint64_t to) {
  if (to <= from.time_ns) return "";
  ScriptCommand wait;
  wait.action = ScriptAction::wait;
  wait.counter = ScriptCounter::time;
  wait.count = to - from.time_ns;
  return script_line(wait) + "\n";
}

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

// The signals held back while the recording changes, once they end it: the handler then
// never finds it half changed.
class Recording::HeldBack {
 public:
  explicit HeldBack(const Recording& r) : on_(r.signals_) {
    if (!on_) return;
    const sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~HeldBack() {
    if (on_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  HeldBack(const HeldBack&) = delete;
  HeldBack& operator=(const HeldBack&) = delete;

  // One of them was held back already: the call comes from a handler of one (the
  // library's report of SIGINT, which restores the screen through the machine).
  bool in_a_handler() const {
    for (const auto& s : kEndingSignals)
      if (on_ && sigismember(&saved_, s.number)) return true;
    return false;
  }

 private:
  bool on_;
  sigset_t saved_;
};

Recording::Recording(std::string file, std::string profile) : file_(std::move(file)), profile_(std::move(profile)) {
  make_first_line();
}

Recording::~Recording() {
  HeldBack held(*this);
  if (ended_at_signal == this) ended_at_signal = nullptr;
}

void Recording::make_first_line() {
  const size_t slash = file_.rfind('/');
  first_line_ = std::string(kRecordingFirstLine) + " (recording format " + std::to_string(kRecordingFormat) +
                "): replay with VPC_HOST=headless VPC_SCRIPT=" +
                (slash == std::string::npos ? file_ : file_.substr(slash + 1)) + " VPC_LOCKS=" + locks_ +
                (profile_.empty() ? "" : " VPC_PROFILE=" + profile_) + "\n";
}

// The wait a signal's end adds: from where the last step was applied to the window's
// last look at the machine.
void Recording::make_tail() { tail_ = wait_line(last_, seen_.time_ns); }

void Recording::end_at_signals() {
  HeldBack held(*this);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ScriptCommand exit;
    exit.action = ScriptAction::exit;
    exit.count = static_cast<uint64_t>(kStatusBySignal + kEndingSignals[i].number);
    endings_[i] = script_line(exit) + "   # the session ended by " + kEndingSignals[i].name + "\n";
  }
  signals_ = true;
  const sigset_t set = ending_signals();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &set, &saved);
  ended_at_signal = this;
  for (const auto& s : kEndingSignals) {
    struct sigaction now {};
    sigaction(s.number, nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue;  // ignored, or someone's own
    struct sigaction action {};
    action.sa_handler = at_signal;
    action.sa_mask = set;  // one ending at a time
    sigaction(s.number, &action, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void Recording::seen(const Counters& now) {
  HeldBack held(*this);
  if (held.in_a_handler()) return;  // what the machine does there is no part of the session
  seen_ = now;
  make_tail();
}

// Runs in the signal's handler: it writes what is ready, and makes nothing.
void Recording::at_signal(int sig) {
  static volatile std::sig_atomic_t ending = 0;
  Recording* const r = ended_at_signal;
  if (r && !ending && !r->ended_) {
    ending = 1;
    const int saved_errno = errno;
    size_t which = 0;
    while (which + 1 < std::size(kEndingSignals) && kEndingSignals[which].number != sig) ++which;
    // Each part after the one before it, as long as each goes in whole.
    bool part_left = false;
    bool in_order = r->first_line_written_ || r->out_.append_quietly(r->first_line_, part_left) == 0;
    for (const std::string* lines : {&r->unsaved_, &r->tail_, &r->endings_[which]})
      in_order = in_order && r->out_.append_quietly(*lines, part_left) == 0;
    errno = saved_errno;
  }
  // Then the signal's own course: its default action, let through at once.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  raise(sig);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, sig);
  pthread_sigmask(SIG_UNBLOCK, &only_this, nullptr);
}

std::string Recording::check() const {
  if (std::string refused = io::check_replaceable(file_, kEarlierRecording); !refused.empty()) return refused;
  if (::access(file_.c_str(), F_OK) == 0) return "";
  const size_t slash = file_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file_.substr(0, slash);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return io::quoted(file_) + ": cannot create it: " + std::strerror(errno);
  return "";
}

std::string Recording::open() { return out_.open(file_, &kEarlierRecording); }

void Recording::lock_keys(uint8_t flags) {
  HeldBack held(*this);
  locks_.clear();
  for (auto [bit, name] : {std::pair{0x40, "caps"}, std::pair{0x20, "num"}, std::pair{0x10, "scroll"}})
    if (flags & bit) locks_ += (locks_.empty() ? "" : ",") + std::string(name);
  if (locks_.empty()) locks_ = "none";
  make_first_line();
}

void Recording::step(uint64_t target, const Counters& at, const std::vector<ScriptCommand>& commands) {
  HeldBack held(*this);
  unsaved_ += wait_line(last_, target);
  for (const ScriptCommand& command : commands) add(command);
  last_ = at;
  if (seen_.time_ns < at.time_ns) seen_ = at;
  make_tail();
}

void Recording::add(const ScriptCommand& command) {
  unsaved_ += script_line(command);
  unsaved_ += '\n';
}

void Recording::end(const Counters& now, int status) {
  HeldBack held(*this);
  ended_ = true;
  ScriptCommand exit;
  exit.action = ScriptAction::exit;
  exit.count = static_cast<uint64_t>(status);
  unsaved_ += wait_line(last_, now.time_ns + 1);
  add(exit);
}

void Recording::finish(const Counters& now) {
  HeldBack held(*this);
  ended_ = true;
  ScriptCommand grace;
  grace.action = ScriptAction::grace;
  grace.count = (now.pictures - last_.pictures) + (now.idles - last_.idles) + kReplayGraceMargin;
  add(grace);
}

std::string Recording::save() {
  HeldBack held(*this);
  if (!first_line_written_) {
    unsaved_.insert(0, first_line_);
    first_line_written_ = true;
  }
  if (unsaved_.empty()) return "";
  // Lines that could not be written (a full disk) are kept and tried again with the next.
  std::string error = out_.append(unsaved_);
  if (error.empty()) unsaved_.clear();
  return error;
}

}  // namespace vpc
