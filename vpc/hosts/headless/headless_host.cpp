// The headless host: no window. An input script (headless_script.h) is
// replayed against the machine's own counters, so a run is the same on a fast
// machine and a slow one: every command runs when a counter mark is reached
// (wake), never on host time. Host time only guards against a run that never
// ends: the pump points check it (poll), and a watchdog thread ends a run that
// reaches no pump point in time (blocked in an open, deep in a long computation).
// Both are armed before the script is read, so a script that never comes (a fifo
// nobody writes) ends the run at its limit too.
//
// Sound. With VPC_AUDIO the machine's sound (host.h) goes to a WAV file: 16-bit PCM,
// stereo, 44100 frames a second, from the machine's boot to the program's end, taken at
// every poll and written whole when the run ends (the file appears complete, or not at
// all). Its frames follow from the script alone, so a run and every replay of it write
// the same bytes. Like a screenshot, it replaces only a file of its kind.
//
// The script is read twice: once whole, line by line, before the program starts, so
// that every line in error is reported first; then again line by line as the run
// goes, so that a script of any length (a recording of a long session) runs in little
// memory. A regular file is read again from the disk, up to where the first reading
// ended; anything else (a pipe) is kept in memory from the first reading, up to 16 MiB.
#include <fcntl.h>
#include <signal.h>  // pthread_sigmask: the watchdog holds back every signal
#include <sys/stat.h>
#include <unistd.h>  // write, _exit, getpid, pread

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "vpc/hosts/common/host_settings.h"
#include "vpc/hosts/common/recording.h"
#include "vpc/hosts/headless/headless_host.h"
#include "vpc/hosts/common/script.h"
#include "vpc/hosts/host.h"
#include "io/png_image.h"
#include "io/quoted.h"

namespace vpc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kDefaultGrace = 2000;                 // pictures + idles after the last command
constexpr std::chrono::seconds kGraceTimeLimit{20};      // host time after the last command
constexpr std::chrono::seconds kDefaultTimeLimit{120};   // host time for the whole run
constexpr size_t kMaxHeldScriptSize = 16 * 1024 * 1024;  // of a script that is not a regular file
constexpr int kMaxReportedErrors = 20;
constexpr int kStatusOutlived = 124;  // the run outlived its script (as timeout(1) reports)
constexpr int kStatusScriptError = 2;
// The pump points end a run at its time limit whenever the program reaches one; the
// watchdog steps in only when it has not within this much more.
constexpr std::chrono::milliseconds kWatchdogSlack{250};

// The messages of a run that outlived its limits: each with the script's name and
// its line, and a form of its own for a script without commands (which has no line).
struct LimitText {
  const char* with_line;  // seconds, script, line
  const char* empty;      // seconds, script
};
constexpr LimitText kTimeLimitText = {
    "the run took longer than its time limit of %lld s of host time (%s, at line %d)",
    "the run took longer than its time limit of %lld s of host time (%s, an empty script)"};
constexpr LimitText kReadingTimeText = {
    "the run took longer than its time limit of %lld s of host time (%s, while reading its line %d)",
    "the run took longer than its time limit of %lld s of host time (%s, while opening it)"};
constexpr LimitText kGraceTimeText = {
    "the program did not end within %lld s of host time after the script's last command (%s line %d)",
    "the program did not end within %lld s of host time of its empty script (%s)"};


// ---- The watchdog ----------------------------------------------------------------------
// One thread a process, started with the first headless host and never joined (a
// forked child that boots again starts its own, with its state made anew: the copy of
// the parent's may have been held by the parent's thread at the fork). The thread sleeps on the condition
// until the run's deadline, or until the main flow arms it anew or disarms it; at the
// deadline it ends the run while holding the lock, so that the main flow, which takes
// the lock to disarm before it ends the run itself, can never end it as well. The main
// flow holds back the signals while it holds the lock: a handler that ends the program
// (and so disarms) must never find the lock taken by the flow it interrupted.
namespace watchdog {

struct State {
  std::mutex lock;
  std::condition_variable changed;
  bool running = false;  // the thread is up
  bool armed = false;
  Clock::time_point deadline;
  LimitText text = kTimeLimitText;
  long long seconds = 0;
  char script[1024] = "";
};
alignas(State) unsigned char state_storage[sizeof(State)];
State* state = nullptr;  // in state_storage, made with this process's thread
pid_t state_process = 0;
std::atomic<int> line{0};  // the script line the run is on; may change at any time

// The main flow's hold of the lock, with the signals held back.
class Hold {
 public:
  Hold() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
    lock_ = std::unique_lock(state->lock);
  }
  ~Hold() {
    lock_.unlock();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  sigset_t saved_;
  std::unique_lock<std::mutex> lock_;
};

bool have_thread() { return state && state_process == getpid(); }

// Called with the lock held; never returns, and never lets it go.
[[noreturn]] void end_the_run(const State& s) {
  char message[1200];
  int length = std::snprintf(message, sizeof message, "headless: ");
  const int at = line.load(std::memory_order_relaxed);
  char* rest = message + length;
  const size_t room = sizeof message - static_cast<size_t>(length);
  length += at == 0 ? std::snprintf(rest, room, s.text.empty, s.seconds, s.script)
                    : std::snprintf(rest, room, s.text.with_line, s.seconds, s.script, at);
  if (length > static_cast<int>(sizeof message) - 2) length = static_cast<int>(sizeof message) - 2;
  message[length++] = '\n';
  // What the program printed goes first, unless the main flow is inside a write to
  // standard output (then its lock is taken and the buffer is half-made).
  if (ftrylockfile(stdout) == 0) {
    std::fflush(stdout);
    funlockfile(stdout);
  }
  ssize_t ignored = write(STDERR_FILENO, message, static_cast<size_t>(length));
  (void)ignored;
  _exit(kStatusOutlived);
}

void watch(State* s) {
  std::unique_lock lock(s->lock);
  s->running = true;
  s->changed.notify_all();
  for (;;) {
    if (!s->armed)
      s->changed.wait(lock);
    else if (Clock::now() >= s->deadline)
      end_the_run(*s);
    else
      s->changed.wait_until(lock, s->deadline);
  }
}

// Starts the thread, once a process, and waits until it runs. It is started with the
// host, before the program runs, so that the program's own work (a loop that allocates
// nothing, say) never sees the thread's making. The thread holds back every signal (it
// inherits the mask it is made with), so that signals sent to the process reach the
// main flow and the program's handlers run there, never beside it. Without a thread (a
// system that cannot make one) the pump points alone keep the limit.
void start() {
  if (have_thread()) return;
  State* fresh = new (state_storage) State;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  try {
    std::thread(watch, fresh).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return;
  }
  {
    std::unique_lock lock(fresh->lock);
    fresh->changed.wait(lock, [fresh] { return fresh->running; });
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  state = fresh;
  state_process = getpid();
}

// Arms the watchdog to end the run at `at` with the message `text`.
void arm(Clock::time_point at, const LimitText& text, long long seconds, const std::string& script) {
  if (!have_thread()) return;
  Hold hold;
  state->armed = true;
  state->deadline = at + kWatchdogSlack;
  state->text = text;
  state->seconds = seconds;
  std::snprintf(state->script, sizeof state->script, "%s", script.c_str());
  state->changed.notify_all();
}

void disarm() {
  if (!have_thread()) return;
  Hold hold;
  state->armed = false;
  state->changed.notify_all();
}

}  // namespace watchdog

// ---- The script, line by line -----------------------------------------------------------
// A regular file is read from its descriptor at its own offsets (pread: a forked
// child's reads never move the parent's), and again for the second reading; anything
// else is read as it comes and kept, up to 16 MiB, for the second reading. A line
// longer than the longest a script may hold comes back cut to one byte more than that
// (so that the parser refuses it), the rest of it skipped.
class ScriptFile {
 public:
  ScriptFile() = default;
  ~ScriptFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // "" or why it cannot be read.
  std::string open(const std::string& name) {
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return "cannot read the input script " + name + ": " + std::strerror(errno);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return "cannot read the input script " + name + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot read the input script " + name + ": " + std::strerror(EISDIR);
    held_ = !S_ISREG(st.st_mode);
    return "";
  }

  // Back to the first line, for the second reading: up to where the first one ended.
  void rewind() {
    end_ = offset_;
    offset_ = 0;
    start_ = 0;
    skipping_ = false;
    at_start_ = true;
    if (!held_) buffer_.clear();
  }

  // The next line, without its newline, valid until the next call; false at the end,
  // or with `error` set when the file cannot be read. A byte-order mark that starts
  // the script is taken off before its first line is measured.
  bool next(std::string_view& line, std::string& error) {
    if (at_start_) {
      at_start_ = false;
      while (buffer_.size() - start_ < kMarkBytes && refill(error) > 0) {
      }
      if (!error.empty()) return false;
      start_ += byte_order_mark_at(std::string_view(buffer_).substr(start_));
    }
    for (;;) {
      const size_t newline = buffer_.find('\n', start_);
      if (newline != std::string::npos) {
        const size_t from = start_;
        start_ = newline + 1;
        if (skipping_) {
          skipping_ = false;
          continue;
        }
        line = std::string_view(buffer_).substr(from, newline - from);
        return true;
      }
      if (!skipping_ && buffer_.size() - start_ > kMaxLineLength) {
        line = std::string_view(buffer_).substr(start_, kMaxLineLength + 1);
        skipping_ = true;
        start_ = buffer_.size();
        return true;
      }
      if (skipping_) start_ = buffer_.size();
      const size_t got = refill(error);
      if (!error.empty()) return false;
      if (got == 0) {
        if (start_ == buffer_.size() || skipping_) return false;
        line = std::string_view(buffer_).substr(start_);
        start_ = buffer_.size();
        return true;
      }
    }
  }

 private:
  static constexpr size_t kBlock = 65536;
  static constexpr size_t kMarkBytes = 3;  // of a UTF-8 byte-order mark

  // Reads another block after what is left of the buffer; gives how much came.
  size_t refill(std::string& error) {
    if (fd_ < 0) return 0;
    if (!held_) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    const uint64_t room = end_ - offset_;
    if (room == 0) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, room));
    const size_t had = buffer_.size();
    buffer_.resize(had + want);
    ssize_t got;
    do {
      got = held_ ? ::read(fd_, buffer_.data() + had, want)
                  : ::pread(fd_, buffer_.data() + had, want, static_cast<off_t>(offset_));
    } while (got < 0 && errno == EINTR);
    buffer_.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got < 0) {
      error = std::string("cannot read it: ") + std::strerror(errno);
      return 0;
    }
    offset_ += static_cast<uint64_t>(got);
    if (held_ && got == 0) {
      ::close(fd_);  // all of it is in the buffer now
      fd_ = -1;
    }
    // An endless source (a device, a pipe that never closes) is refused as too large
    // instead of filling memory.
    if (held_ && buffer_.size() > kMaxHeldScriptSize)
      error = "the script is larger than 16 MiB (one that is not a regular file is kept in memory)";
    return static_cast<size_t>(got);
  }

  int fd_ = -1;
  bool held_ = false;          // not a regular file: all of it is kept in the buffer
  std::string buffer_;
  size_t start_ = 0;           // of the next line in the buffer
  uint64_t offset_ = 0;        // in the file, of the buffer's end
  uint64_t end_ = UINT64_MAX;  // in the file, where reading stops
  bool skipping_ = false;      // the rest of a line too long
  bool at_start_ = true;       // nothing of this reading taken yet
};

// What the first reading found.
struct ScriptSummary {
  int commands = 0;
  int last_line = 0;        // of the last command, 0 without any
  uint64_t first_time_limit = 0;  // the first command's seconds, when it is a time-limit
};

// ---- The sound file ----------------------------------------------------------------------
// A WAV file begins with "RIFF", so only one of those is replaced.
const io::Replaceable kWavFile = {"RIFF", "a WAV file"};

void put_le(std::vector<uint8_t>& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 44-byte header of a canonical PCM WAV file, 16-bit stereo at the machine's rate,
// with the sample bytes after it:
//   "RIFF" size-8 "WAVE" "fmt " 16 | 1 (PCM) 2 (channels) 44100 176400 4 16 | "data" n
std::vector<uint8_t> wav_file(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  bytes.reserve(44 + data);
  for (char c : std::string_view("RIFF")) bytes.push_back(static_cast<uint8_t>(c));
  put_le(bytes, 36 + data, 4);
  for (char c : std::string_view("WAVEfmt ")) bytes.push_back(static_cast<uint8_t>(c));
  put_le(bytes, 16, 4);
  put_le(bytes, 1, 2);
  put_le(bytes, 2, 2);
  put_le(bytes, kAudioRate, 4);
  put_le(bytes, kAudioRate * 4, 4);
  put_le(bytes, 4, 2);
  put_le(bytes, 16, 2);
  for (char c : std::string_view("data")) bytes.push_back(static_cast<uint8_t>(c));
  put_le(bytes, data, 4);
  for (int16_t sample : samples) put_le(bytes, static_cast<uint16_t>(sample), 2);
  return bytes;
}

class HeadlessHost;
HeadlessHost* active_host = nullptr;  // for what is left to do at exit

// Steps kept waiting in the machine: the script is read ahead by this many at a time.
constexpr size_t kStepsAhead = 4096;
constexpr size_t kStepsLow = 2048;
// A wait on a counter that has not moved in this much of the machine's own time is
// one the program will not meet by itself.
constexpr uint64_t kStuckNs = 60ull * 1000000000;

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::string script_name, std::unique_ptr<ScriptFile> script, const ScriptSummary& summary,
               std::string screenshots, std::string screenshots_refused, std::string audio,
               Clock::time_point started)
      : script_name_(std::move(script_name)),
        script_(std::move(script)),
        summary_(summary),
        screenshots_(std::move(screenshots)),
        screenshots_refused_(std::move(screenshots_refused)),
        audio_(std::move(audio)),
        started_(started) {
    if (!audio_.empty()) keep_audio();
    if (summary_.first_time_limit) time_limit_ = std::chrono::seconds(summary_.first_time_limit);
    static bool at_exit_registered = false;
    if (!at_exit_registered) {
      at_exit_registered = true;
      std::atexit(at_exit);
    }
    active_host = this;
    arm_watchdog();
    keep_input_log();
    post_ahead();
    follow();
  }
  ~HeadlessHost() override {
    if (active_host == this) active_host = nullptr;
    watchdog::disarm();
    write_sound();
  }

  void poll() override {
    if (finished_) return;
    if (!audio_.empty()) take_audio(sound_);
    follow();
    write_screenshots();
    if (!script_read_ && input_steps_waiting() < kStepsLow) post_ahead();
    const Clock::time_point now = Clock::now();
    if (now - started_ > time_limit_) end_at_limit(kTimeLimitText, time_limit_.count(), current_line());
    if (in_grace_) {
      if (now - grace_started_ > kGraceTimeLimit) end_at_limit(kGraceTimeText, kGraceTimeLimit.count(), summary_.last_line);
      check_grace();
    } else {
      check_progress();
    }
  }

 private:
  // A step posted and not yet seen applied: the line and the wait that made it.
  struct Posted {
    int line = 0;  // of its wait, 0 for the commands before the first
    ScriptCounter counter = ScriptCounter::time;
    uint64_t count = 0;
  };

  // ---- Reading ahead -------------------------------------------------------------------
  // The script's next command, read now; false at its end.
  bool next_command(ScriptCommand& command) {
    std::string_view line;
    std::string error;
    while (script_->next(line, error)) {
      ++line_number_;
      switch (parse_script_line(line, line_number_, command, error)) {
        case LineKind::blank: continue;
        case LineKind::command: return true;
        case LineKind::error:
          end_run(kStatusScriptError, "%s:%d: %s (the script changed after it was first read)", script_name_.c_str(),
                  line_number_, error.c_str());
      }
    }
    if (!error.empty())
      end_run(kStatusScriptError, "%s:%d: %s (a second time)", script_name_.c_str(), line_number_ + 1, error.c_str());
    return false;
  }

  // Commands become the machine's steps: each wait begins one, and what follows it,
  // up to the next wait, is what happens at its mark.
  void post_ahead() {
    ScriptCommand command;
    while (input_steps_waiting() < kStepsAhead) {
      if (!next_command(command)) {
        post_gathered();
        script_read_ = true;
        return;
      }
      InputEvent event;
      switch (command.action) {
        case ScriptAction::wait:
          post_gathered();
          gathered_ = Posted{command.line, command.counter, command.count};
          break;
        case ScriptAction::send_bytes:
          for (uint8_t b : command.bytes) {
            event.byte = b;
            events_.push_back(event);
          }
          break;
        case ScriptAction::mouse_move:
          event.kind = InputEvent::Kind::mouse_motion;
          event.dx = command.dx;
          event.dy = command.dy;
          events_.push_back(event);
          break;
        case ScriptAction::mouse_buttons:
          event.kind = InputEvent::Kind::mouse_buttons;
          event.value = static_cast<uint32_t>(command.count);
          events_.push_back(event);
          break;
        case ScriptAction::screenshot:
          event.kind = InputEvent::Kind::snapshot;
          event.value = static_cast<uint32_t>(shots_.size());
          shots_.push_back({command.file, command.line});
          events_.push_back(event);
          break;
        case ScriptAction::time_limit:
          event.kind = InputEvent::Kind::note;
          event.value = static_cast<uint32_t>(command.count);
          events_.push_back(event);
          break;
        case ScriptAction::grace:
          grace_ = command.count;
          break;
        case ScriptAction::close:
          event.kind = InputEvent::Kind::close;
          events_.push_back(event);
          break;
        case ScriptAction::exit:
          event.kind = InputEvent::Kind::exit;
          event.value = static_cast<uint32_t>(command.count);
          events_.push_back(event);
          break;
      }
    }
  }

  void post_gathered() {
    post_input({gathered_.counter, gathered_.count, true}, events_);
    posted_.push_back(gathered_);
    gathered_ = Posted{};
    events_.clear();
  }

  // ---- Following the run ------------------------------------------------------------------
  // What the machine applied since the last look: the steps done, the time limits
  // reached, whether the script has ended.
  void follow() {
    if (input_was_late())
      end_run(kStatusScriptError,
              "%s line %d: the run passed this wait before the script reached it (more than %zu waits in a millisecond "
              "of the machine's time), so it cannot be replayed exactly",
              script_name_.c_str(), current_line(), kStepsAhead);
    take_applied_input(applied_);
    for (const AppliedStep& step : applied_.steps) {
      for (size_t i = 0; i < step.count; ++i) {
        const InputEvent& event = applied_.events[step.first + i];
        if (event.kind == InputEvent::Kind::note) {
          time_limit_ = std::chrono::seconds(event.value);
          arm_watchdog();
        }
        if (event.kind == InputEvent::Kind::exit) exiting_ = true;
      }
      step_applied(step);
    }
    if (!in_grace_ && script_read_ && input_steps_waiting() == 0) start_grace();
    watchdog::line.store(current_line(), std::memory_order_relaxed);
  }

  void step_applied(const AppliedStep& step) {
    if (posted_head_ < posted_.size()) ++posted_head_;
    // The steps seen applied leave the list once there are many of them.
    if (posted_head_ == posted_.size()) {
      posted_.clear();
      posted_head_ = 0;
    } else if (posted_head_ >= kStepsAhead) {
      posted_.erase(posted_.begin(), posted_.begin() + static_cast<std::ptrdiff_t>(posted_head_));
      posted_head_ = 0;
    }
    last_reached_ = step.at;
    ++applied_count_;
  }

  void write_screenshots() {
    take_snapshots(snapshots_);
    for (const Snapshot& shot : snapshots_) screenshot(shot);
    snapshots_.clear();
  }

  // Into the screenshot folder (made when missing), over an earlier picture at most.
  void screenshot(const Snapshot& shot) {
    const Shot& asked = shots_[shot.id];
    std::vector<uint8_t> rgb(320 * 200 * 3), png;
    render_screen(shot.screen, shot.dac, rgb.data());
    std::string error = screenshots_refused_;
    if (error.empty()) error = io::encode_png_rgb(320, 200, rgb.data(), png);
    if (error.empty()) {
      std::error_code ignored;  // a folder that cannot be made is reported by the file
      if (!screenshots_.empty()) std::filesystem::create_directories(screenshots_, ignored);
      error = io::write_file_safely(screenshot_path(screenshots_, asked.file), png.data(), png.size(), io::kPngPicture);
    }
    if (!error.empty())
      end_run(kStatusScriptError, "%s line %d: screenshot failed: %s", script_name_.c_str(), asked.line, error.c_str());
  }

  void start_grace() {
    in_grace_ = true;
    grace_from_ = counters();
    grace_started_ = Clock::now();
    arm_watchdog();
    if (exiting_) return;  // the script's exit ends the run at the next boundary
    if (grace_ == 0) {
      end_run(kStatusOutlived, "the program did not end by the script's last command (%s line %d) and the grace is 0",
              script_name_.c_str(), summary_.last_line);
    }
  }

  // The grace is a budget of pictures and idles together.
  void check_grace() {
    if (exiting_) return;
    const Counters& now = counters();
    const uint64_t used = (now.pictures - grace_from_.pictures) + (now.idles - grace_from_.idles);
    if (used < grace_) return;
    if (summary_.commands == 0)
      end_run(kStatusOutlived, "the program did not end within the grace of %llu pictures + idles of its empty script (%s)",
              static_cast<unsigned long long>(grace_), script_name_.c_str());
    end_run(kStatusOutlived,
            "the program did not end within the grace of %llu pictures + idles after the script's last command (%s line %d)",
            static_cast<unsigned long long>(grace_), script_name_.c_str(), summary_.last_line);
  }

  // A wait on pictures, idles or ports whose counter stands still for a long time of the
  // machine's own is one the program will not meet: it waits for something else.
  void check_progress() {
    const Posted* waiting = current();
    if (!waiting || waiting->counter == ScriptCounter::time) return;
    const Counters& now = counters();
    const uint64_t value = now.of(waiting->counter);
    if (applied_count_ != stuck_step_ || value != stuck_value_) {
      stuck_step_ = applied_count_;
      stuck_value_ = value;
      stuck_since_ = now.time_ns;
      return;
    }
    if (now.time_ns - stuck_since_ < kStuckNs) return;
    end_run(kStatusOutlived,
            "%s line %d: wait %s %llu cannot be met: the program made no %s in %llu s of the machine's own time (it waits, "
            "it seems, for input the script has not sent)",
            script_name_.c_str(), waiting->line, script_counter_name(waiting->counter),
            static_cast<unsigned long long>(waiting->count), progress_noun(waiting->counter),
            static_cast<unsigned long long>(kStuckNs / 1000000000));
  }

  static const char* progress_noun(ScriptCounter counter) {
    switch (counter) {
      case ScriptCounter::pictures: return "picture";
      case ScriptCounter::idles: return "idle wait";
      case ScriptCounter::ports: return "port access";
      case ScriptCounter::time: break;
    }
    return "progress";
  }

  // The step the run waits for now, or nullptr once every step was applied.
  const Posted* current() const { return posted_head_ < posted_.size() ? &posted_[posted_head_] : nullptr; }

  int current_line() const {
    if (const Posted* waiting = current(); waiting && waiting->line) return waiting->line;
    return script_read_ && !current() ? summary_.last_line : std::max(1, line_number_);
  }

  // The watchdog keeps the earlier of the run's time limit and the grace's.
  void arm_watchdog() {
    Clock::time_point at = started_ + time_limit_;
    if (in_grace_ && grace_started_ + kGraceTimeLimit < at) {
      watchdog::arm(grace_started_ + kGraceTimeLimit, kGraceTimeText, kGraceTimeLimit.count(), script_name_);
    } else {
      watchdog::arm(at, kTimeLimitText, time_limit_.count(), script_name_);
    }
  }

  [[noreturn]] void end_at_limit(const LimitText& text, long long seconds, int line) {
    if (line == 0 || summary_.commands == 0) end_run(kStatusOutlived, text.empty, seconds, script_name_.c_str());
    end_run(kStatusOutlived, text.with_line, seconds, script_name_.c_str(), line);
  }

  [[noreturn]] __attribute__((format(printf, 3, 4))) void end_run(int status, const char* format, ...) {
    watchdog::disarm();  // the watchdog may not end the run as well
    finished_ = true;
    std::fflush(stdout);
    std::fputs("headless: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::exit(status);
  }

  // At the process's end: the screenshots taken since the last poll are written, and a
  // program that ended before its script did is told of.
  static void at_exit() {
    HeadlessHost* host = active_host;
    if (!host || host->finished_) return;
    host->finished_ = true;
    host->follow_at_exit();
  }

  // The sound up to the program's end, once.
  void write_sound() {
    if (audio_.empty() || sound_written_) return;
    sound_written_ = true;
    take_audio(sound_);
    const std::vector<uint8_t> bytes = wav_file(sound_);
    if (std::string error = io::write_file_safely(audio_, bytes.data(), bytes.size(), kWavFile); !error.empty()) {
      std::fprintf(stderr, "headless: the sound file could not be written: %s\n", error.c_str());
      std::fflush(stdout);
      _exit(kStatusScriptError);
    }
  }

  void follow_at_exit() {
    write_sound();
    take_applied_input(applied_);
    for (const AppliedStep& step : applied_.steps) {
      for (size_t i = 0; i < step.count; ++i)
        if (applied_.events[step.first + i].kind == InputEvent::Kind::exit) exiting_ = true;
      step_applied(step);
    }
    take_snapshots(snapshots_);
    for (const Snapshot& shot : snapshots_) {
      const Shot& asked = shots_[shot.id];
      std::vector<uint8_t> rgb(320 * 200 * 3), png;
      render_screen(shot.screen, shot.dac, rgb.data());
      std::string error = screenshots_refused_;
      if (error.empty()) error = io::encode_png_rgb(320, 200, rgb.data(), png);
      if (error.empty())
        error = io::write_file_safely(screenshot_path(screenshots_, asked.file), png.data(), png.size(), io::kPngPicture);
      if (!error.empty()) {
        std::fprintf(stderr, "headless: %s line %d: screenshot failed: %s\n", script_name_.c_str(), asked.line,
                     error.c_str());
        std::fflush(stdout);
        _exit(kStatusScriptError);
      }
    }
    const Posted* waiting = current();
    if (exiting_ || !waiting) return;
    if (waiting->line == 0) return;
    const uint64_t reached = counters().of(waiting->counter) - last_reached_.of(waiting->counter);
    std::fprintf(stderr, "headless: the program ended before its script did: %s line %d (wait %s %llu) had reached %llu\n",
                 script_name_.c_str(), waiting->line, script_counter_name(waiting->counter),
                 static_cast<unsigned long long>(waiting->count), static_cast<unsigned long long>(reached));
  }

 public:
  // Where a screenshot of `name` goes: the screenshot folder, or the working directory.
  static std::string screenshot_path(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
  }

 private:
  struct Shot {
    std::string file;
    int line = 0;
  };

  std::string script_name_;
  std::unique_ptr<ScriptFile> script_;
  ScriptSummary summary_;
  std::string screenshots_;
  std::string screenshots_refused_;  // "" or why no screenshot can be written
  std::string audio_;          // the WAV file, or ""
  std::vector<int16_t> sound_;
  bool sound_written_ = false;
  int line_number_ = 0;        // of the line last read
  bool script_read_ = false;   // every command is posted
  bool finished_ = false;
  bool exiting_ = false;       // the script's exit was reached
  Posted gathered_;            // the step being gathered
  std::vector<InputEvent> events_;
  std::vector<Posted> posted_;  // posted, from posted_head_ not yet applied, in order
  size_t posted_head_ = 0;
  size_t applied_count_ = 0;
  Counters last_reached_;
  AppliedInput applied_;
  std::vector<Shot> shots_;
  std::vector<Snapshot> snapshots_;
  uint64_t grace_ = kDefaultGrace;
  bool in_grace_ = false;
  Counters grace_from_;
  size_t stuck_step_ = SIZE_MAX;
  uint64_t stuck_value_ = 0, stuck_since_ = 0;
  Clock::time_point started_, grace_started_;
  std::chrono::seconds time_limit_ = kDefaultTimeLimit;
};

[[noreturn]] void script_error(const std::string& message) {
  watchdog::disarm();
  std::fflush(stdout);
  std::fprintf(stderr, "headless: %s\n", message.c_str());
  std::exit(kStatusScriptError);
}

// The first reading: every line parsed, and each screenshot's file looked at, before
// the program starts. Every line in error is reported (the first 20 of them); a
// time-limit as the first command holds from then on, for the rest of the reading too.
ScriptSummary check_script(ScriptFile& script, const std::string& name, const std::string& screenshots,
                           const std::string& screenshots_refused, Clock::time_point started) {
  ScriptSummary summary;
  int errors = 0, line_number = 0;
  auto report = [&](int line, const std::string& message) {
    if (++errors <= kMaxReportedErrors) std::fprintf(stderr, "headless: %s:%d: %s\n", name.c_str(), line, message.c_str());
  };
  std::string_view line;
  std::string error;
  ScriptCommand command;
  watchdog::line.store(1, std::memory_order_relaxed);
  while (script.next(line, error)) {
    watchdog::line.store(++line_number + 1, std::memory_order_relaxed);  // the line read next
    if (line_number == 1)
      if (std::string problem = recording_format_problem(line); !problem.empty())
        script_error(name + ": " + problem);
    switch (parse_script_line(line, line_number, command, error)) {
      case LineKind::blank: break;
      case LineKind::error: report(line_number, error); break;
      case LineKind::command:
        if (summary.commands++ == 0 && command.action == ScriptAction::time_limit) {
          summary.first_time_limit = command.count;
          watchdog::arm(started + std::chrono::seconds(command.count), kReadingTimeText,
                        static_cast<long long>(command.count), name);
        }
        summary.last_line = line_number;
        if (command.action == ScriptAction::screenshot) {
          const std::string path = HeadlessHost::screenshot_path(screenshots, command.file);
          std::string refused = screenshots_refused;
          if (refused.empty()) refused = io::check_replaceable(path, io::kPngPicture);
          if (!refused.empty()) report(line_number, "screenshot " + io::quoted(command.file) + ": " + refused);
        }
        break;
    }
    error.clear();
  }
  if (!error.empty()) script_error(name + ":" + std::to_string(line_number + 1) + ": " + error);
  if (errors > kMaxReportedErrors)
    std::fprintf(stderr, "headless: %s: %d more lines in error\n", name.c_str(), errors - kMaxReportedErrors);
  if (errors > 0) {
    watchdog::disarm();
    std::fflush(stdout);
    std::exit(kStatusScriptError);
  }
  return summary;
}

}  // namespace

// The host table (host_table.cpp.in) names this factory. The time limit holds from
// here on, before the script is even opened.
HeadlessSettings headless_settings_from_environment(const Settings& machine) {
  HeadlessSettings s;
  if (read_setting("VPC_SCRIPT", s.script)) {
    if (s.script.empty()) bad_setting("VPC_SCRIPT", s.script, "a file name");
    s.script = read_name(machine, s.script);
  }
  s.screenshots = screenshots_from_environment(machine, s.screenshots_refused);
  std::string v;
  if (read_setting("VPC_AUDIO", v)) {
    if (v.empty()) bad_setting("VPC_AUDIO", v, "a file name");
    s.audio = written_name(machine, v, "VPC_AUDIO may name a file in a folder that can be written", s.audio_refused);
  }
  return s;
}

std::unique_ptr<Host> make_headless_host(const Settings& machine) {
  return make_headless_host(machine, headless_settings_from_environment(machine));
}

std::unique_ptr<Host> make_headless_host(const Settings&, const HeadlessSettings& settings) {
  const Clock::time_point started = Clock::now();
  if (settings.script.empty()) script_error("no input script: name its file in VPC_SCRIPT");
  watchdog::start();
  watchdog::line.store(0, std::memory_order_relaxed);
  watchdog::arm(started + kDefaultTimeLimit, kReadingTimeText, kDefaultTimeLimit.count(), settings.script);
  auto script = std::make_unique<ScriptFile>();
  if (std::string error = script->open(settings.script); !error.empty()) script_error(error);
  const ScriptSummary summary =
      check_script(*script, settings.script, settings.screenshots, settings.screenshots_refused, started);
  if (!settings.audio.empty()) {
    std::string refused = settings.audio_refused;
    if (refused.empty()) refused = io::check_replaceable(settings.audio, kWavFile);
    if (!refused.empty()) script_error("VPC_AUDIO: " + refused);
  }
  script->rewind();
  return std::make_unique<HeadlessHost>(settings.script, std::move(script), summary, settings.screenshots,
                                        settings.screenshots_refused, settings.audio, started);
}

}  // namespace vpc
