// The headless host: no window. An input script (headless_script.h) is
// replayed against the machine's own counters, so a run is the same on a fast
// machine and a slow one: every command runs when a counter mark is reached
// (wake), never on host time. Host time only guards against a run that never
// ends: the pump points check it (poll), and a watchdog thread ends a run that
// reaches no pump point in time (blocked in an open, deep in a long computation).
#include <signal.h>  // pthread_sigmask: the watchdog holds back every signal
#include <unistd.h>  // write, _exit, getpid

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "vpc/hosts/headless/headless_script.h"
#include "vpc/hosts/host.h"
#include "io/png_image.h"

namespace vpc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kDefaultGrace = 2000;                 // pictures + idles after the last command
constexpr std::chrono::seconds kGraceTimeLimit{20};      // host time after the last command
constexpr std::chrono::seconds kDefaultTimeLimit{120};   // host time for the whole run
constexpr size_t kMaxScriptSize = 16 * 1024 * 1024;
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
constexpr LimitText kGraceTimeText = {
    "the program did not end within %lld s of host time after the script's last command (%s line %d)",
    "the program did not end within %lld s of host time of its empty script (%s)"};

uint64_t counter_value(const Counters& c, ScriptCounter which) {
  switch (which) {
    case ScriptCounter::pictures: return c.pictures;
    case ScriptCounter::idles: return c.idles;
    case ScriptCounter::ports: return c.port_accesses;
  }
  return 0;
}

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

class HeadlessHost;
HeadlessHost* active_host = nullptr;  // for the note at exit when the script is unfinished

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::string script_name, std::vector<ScriptCommand> commands)
      : script_name_(std::move(script_name)), commands_(std::move(commands)), started_(Clock::now()) {
    static bool note_registered = false;
    if (!note_registered) {
      note_registered = true;
      std::atexit(note_unfinished_script);
    }
    active_host = this;
    watchdog::start();
    arm_watchdog();
    run();
  }
  ~HeadlessHost() override {
    if (active_host == this) active_host = nullptr;
    watchdog::disarm();
  }

  void wake() override {
    if (finished_) return;
    const Counters& now = counters();
    if (in_grace_) {
      uint64_t used = (now.pictures - grace_from_.pictures) + (now.idles - grace_from_.idles);
      if (used >= grace_) {
        if (commands_.empty())
          end_run(kStatusOutlived, "the program did not end within the grace of %llu pictures + idles of its empty script (%s)",
                  static_cast<unsigned long long>(grace_), script_name_.c_str());
        end_run(kStatusOutlived, "the program did not end within the grace of %llu pictures + idles after the script's last command (%s line %d)",
                static_cast<unsigned long long>(grace_), script_name_.c_str(), last_line());
      }
      set_grace_marks(now, grace_ - used);
      return;
    }
    if (counter_value(now, wait_counter_) < wait_target_) {
      set_wait_mark();  // woken for another reason: keep waiting
      return;
    }
    ++next_;
    run();
  }

  void poll() override {
    if (finished_) return;
    Clock::time_point now = Clock::now();
    if (now - started_ > time_limit_) {
      end_at_limit(kTimeLimitText, time_limit_.count(), current_line());
    }
    if (in_grace_ && now - grace_started_ > kGraceTimeLimit) {
      end_at_limit(kGraceTimeText, kGraceTimeLimit.count(), last_line());
    }
  }

 private:
  // Runs commands from next_ until one waits or the script ends.
  void run() {
    while (next_ < commands_.size()) {
      const ScriptCommand& command = commands_[next_];
      watchdog::line.store(command.line, std::memory_order_relaxed);
      switch (command.action) {
        case ScriptAction::send_bytes:
          for (uint8_t b : command.bytes) host_queue_key_byte(b);
          break;
        case ScriptAction::wait:
          if (command.count > 0) {
            wait_counter_ = command.counter;
            wait_target_ = counter_value(counters(), command.counter) + command.count;
            set_wait_mark();
            return;
          }
          break;
        case ScriptAction::screenshot:
          screenshot(command);
          break;
        case ScriptAction::mouse_move:
          host_mouse_motion(command.dx, command.dy);
          break;
        case ScriptAction::mouse_buttons:
          host_mouse_buttons(static_cast<unsigned>(command.count));
          break;
        case ScriptAction::grace:
          grace_ = command.count;
          break;
        case ScriptAction::time_limit:
          time_limit_ = std::chrono::seconds(command.count);
          arm_watchdog();
          break;
        case ScriptAction::exit:
          watchdog::disarm();
          finished_ = true;
          std::fflush(stdout);
          std::exit(static_cast<int>(command.count));
      }
      ++next_;
    }
    start_grace();
  }

  void set_wait_mark() {
    wake_at = Counters{};
    switch (wait_counter_) {
      case ScriptCounter::pictures: wake_at.pictures = wait_target_; break;
      case ScriptCounter::idles: wake_at.idles = wait_target_; break;
      case ScriptCounter::ports: wake_at.port_accesses = wait_target_; break;
    }
  }

  void start_grace() {
    in_grace_ = true;
    grace_from_ = counters();
    grace_started_ = Clock::now();
    watchdog::line.store(last_line(), std::memory_order_relaxed);
    arm_watchdog();
    if (grace_ == 0) {
      end_run(kStatusOutlived, "the program did not end by the script's last command (%s line %d) and the grace is 0",
              script_name_.c_str(), last_line());
    }
    set_grace_marks(grace_from_, grace_);
  }

  // The grace is a budget of pictures and idles together, and a mark watches one
  // counter: each gets half of what is left, so the sum can never pass the budget
  // unseen, and the marks close in on its end (a wake for every halving).
  void set_grace_marks(const Counters& now, uint64_t left) {
    uint64_t half = (left + 1) / 2;
    wake_at = Counters{};
    wake_at.pictures = now.pictures + half;
    wake_at.idles = now.idles + half;
  }

  void screenshot(const ScriptCommand& command) {
    std::vector<uint8_t> rgb(320 * 200 * 3);
    host_render_screen(rgb.data());
    std::string error = io::write_png_rgb(command.file, 320, 200, rgb.data());
    if (!error.empty())
      end_run(kStatusScriptError, "%s line %d: screenshot failed: %s", script_name_.c_str(), command.line, error.c_str());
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
    if (line == 0) end_run(kStatusOutlived, text.empty, seconds, script_name_.c_str());
    end_run(kStatusOutlived, text.with_line, seconds, script_name_.c_str(), line);
  }

  int last_line() const { return commands_.empty() ? 0 : commands_.back().line; }
  int current_line() const { return next_ < commands_.size() ? commands_[next_].line : last_line(); }

  [[noreturn]] __attribute__((format(printf, 3, 4))) void end_run(int status, const char* format, ...) {
    watchdog::disarm();  // the watchdog may not end the run as well
    finished_ = true;
    wake_at = Counters{};
    std::fflush(stdout);
    std::fputs("headless: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::exit(status);
  }

  static void note_unfinished_script() {
    HeadlessHost* host = active_host;
    if (!host || host->finished_ || host->in_grace_) return;
    const ScriptCommand& command = host->commands_[host->next_];
    if (command.action == ScriptAction::wait) {
      uint64_t reached = counter_value(counters(), command.counter) + command.count - host->wait_target_;
      std::fprintf(stderr, "headless: the program ended before its script did: %s line %d (wait %s %llu) had reached %llu\n",
                   host->script_name_.c_str(), command.line, script_counter_name(command.counter),
                   static_cast<unsigned long long>(command.count), static_cast<unsigned long long>(reached));
    } else {
      std::fprintf(stderr, "headless: the program ended before its script did: %s line %d not reached\n",
                   host->script_name_.c_str(), command.line);
    }
  }

  std::string script_name_;
  std::vector<ScriptCommand> commands_;
  size_t next_ = 0;
  bool finished_ = false;
  ScriptCounter wait_counter_ = ScriptCounter::pictures;
  uint64_t wait_target_ = 0;
  uint64_t grace_ = kDefaultGrace;
  bool in_grace_ = false;
  Counters grace_from_;
  Clock::time_point started_, grace_started_;
  std::chrono::seconds time_limit_ = kDefaultTimeLimit;
};

[[noreturn]] void script_error(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "headless: %s\n", message.c_str());
  std::exit(kStatusScriptError);
}

// Reads at most one byte past the size limit, so that an endless file (a device, a
// pipe that never closes) is refused as too large instead of filling memory; a
// directory or an unreadable file is refused with the system's reason.
std::string read_script(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) script_error("cannot read the input script " + name + ": " + std::strerror(errno));
  // Read straight into the text, block by block: a block on the stack would not fit a
  // small one.
  constexpr size_t kBlock = 65536;
  std::string text;
  for (;;) {
    size_t had = text.size();
    text.resize(had + kBlock);
    size_t got = std::fread(text.data() + had, 1, kBlock, file);
    text.resize(had + got);
    if (got < kBlock || text.size() > kMaxScriptSize) break;
  }
  bool failed = std::ferror(file);
  int error = errno;
  std::fclose(file);
  if (failed) script_error("cannot read the input script " + name + ": " + std::strerror(error));
  if (text.size() > kMaxScriptSize) script_error(name + ": the script is larger than 16 MiB");
  return text;
}

}  // namespace

// The host table (host_table.cpp.in) names this factory.
std::unique_ptr<Host> make_headless_host(const Settings& settings) {
  if (settings.script.empty()) script_error("no input script: name its file in VPC_SCRIPT");
  std::string script = read_script(settings.script);
  ParsedScript parsed = parse_headless_script(script);
  if (!parsed.error.empty())
    script_error(settings.script + ":" + std::to_string(parsed.error_line) + ": " + parsed.error);
  // Screenshots go to the output folder, where the program starts elsewhere (settings.h).
  for (ScriptCommand& command : parsed.commands)
    if (command.action == ScriptAction::screenshot) command.file = output_path(settings, command.file);
  return std::make_unique<HeadlessHost>(settings.script, std::move(parsed.commands));
}

}  // namespace vpc
