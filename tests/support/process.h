// Child processes for tests: a piece of a test run in a child (the way to test the
// paths that end the program), and the unmodified game binary run headless in a
// directory of its own. One spawn serves both: the child's standard output comes
// back through a pipe, its standard error goes to a file when one is named, and its
// end (status and peak memory) is read with wait4.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// ---- How a child ended -------------------------------------------------------------------
struct ProcessResult {
  std::string output;    // everything written to standard output
  int status = 0;        // as wait4 gives it
  long peak_rss_kb = 0;  // the child's peak resident memory
  bool exited() const { return WIFEXITED(status); }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

// A child whose body returns instead of ending the program exits with this status.
constexpr int kChildReturned = 99;

// ---- A child process -----------------------------------------------------------------------
class ChildProcess {
 public:
  // Forks; the child runs `body` with its standard output on the pipe (and its
  // standard error in `error_file`, when given), then exits with kChildReturned.
  explicit ChildProcess(const std::function<void()>& body, const fs::path& error_file = {}) {
    std::fflush(stdout);
    std::fflush(stderr);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      close(pipe_ends[0]);
      dup2(pipe_ends[1], STDOUT_FILENO);
      close(pipe_ends[1]);
      if (!error_file.empty()) {
        const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, STDERR_FILENO);
      }
      body();
      std::fflush(stdout);
      _exit(kChildReturned);
    }
    close(pipe_ends[1]);
    out_fd_ = pipe_ends[0];
  }
  ~ChildProcess() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits for the child to make `file`; false when the child ended first. Host time
  // bounds only a child that hangs.
  bool wait_for_file(const fs::path& file) {
    for (int i = 0; i < 60000; ++i) {
      if (fs::exists(file)) return true;
      if (wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
        reaped_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Reads the child's output to its end and waits for the child to end.
  ProcessResult finish() {
    ProcessResult result;
    char chunk[4096];
    ssize_t n;
    while ((n = read(out_fd_, chunk, sizeof chunk)) > 0) result.output.append(chunk, static_cast<size_t>(n));
    close(out_fd_);
    out_fd_ = -1;
    if (!reaped_) wait4(pid_, &status_, 0, &usage_);
    reaped_ = true;
    result.status = status_;
    result.peak_rss_kb = usage_.ru_maxrss;
    return result;
  }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  rusage usage_{};
};

// Runs `body` in a child process and gives back what it printed and how it ended.
inline ProcessResult run_in_child(const std::function<void()>& body) { return ChildProcess(body).finish(); }

// ---- The game's run directory --------------------------------------------------------------
inline const char* const kDataFiles[] = {"qlix1.fnt", "qlix1.qlx", "pal.qlx", "kelpo.qlx"};

// A fresh directory with copies of the four data files the build made, removed
// again at the end (even where a test took its permissions away).
class RunDir {
 public:
  explicit RunDir(const std::string& name = "game") {
    std::string pattern = (fs::temp_directory_path() / ("pds-" + name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    for (const char* file : kDataFiles) fs::copy_file(fs::path(PDS_RUN_DIR) / file, path_ / file);
  }
  ~RunDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  const fs::path& path() const { return path_; }
  void remove(const char* name) const { fs::remove(path_ / name); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A data file put in place of the game's own: `bytes`, or no file at all when empty.
  void replace_data_file(const char* name, const std::vector<uint8_t>& bytes) const {
    if (bytes.empty()) remove(name);
    else write(name, bytes);
  }
  void write_file(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  fs::path path_;
};

// ---- Running the game ------------------------------------------------------------------
struct GameOptions {
  const char* profile = "vbe2";  // the machine profile, VPC_PROFILE
  // The game's own handlers see the fatal signals and then take the default course,
  // not AddressSanitizer's; the options in `asan_extra` are added.
  bool game_handles_fatal_signals = false;
  std::string asan_extra;
  unsigned alarm_seconds = 0;  // a last resort against a game that never reaches its host
};

// In the child: from `dir`, runs the game binary on the headless host with the
// script in script.txt.
[[noreturn]] inline void exec_game(const fs::path& dir, const GameOptions& options) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  // The run's folder, not the game's own data folder, and its screenshots there too (a
  // game started in its own folder writes them to the player's pictures folder).
  setenv("VPC_DIR", dir.c_str(), 1);
  setenv("VPC_SCREENSHOTS", dir.c_str(), 1);
  setenv("VPC_HOST", "headless", 1);
  setenv("VPC_SCRIPT", "script.txt", 1);
  setenv("VPC_SPEED", "unthrottled", 1);
  setenv("VPC_PROFILE", options.profile, 1);
  if (options.game_handles_fatal_signals || !options.asan_extra.empty()) {
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    if (options.game_handles_fatal_signals)
      asan += std::string(asan.empty() ? "" : ":") + "handle_segv=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0";
    if (!options.asan_extra.empty()) asan += std::string(asan.empty() ? "" : ":") + options.asan_extra;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
  }
  if (options.alarm_seconds != 0) alarm(options.alarm_seconds);
  execl(PDS_GAME_BINARY, PDS_GAME_BINARY, static_cast<char*>(nullptr));
  _exit(127);
}

// Runs the game in `dir` under `script` to its end. The run is bounded: the script's
// host ends a game that outlives a minute, and an alarm one that never reaches the
// host. `while_running` is called with the game's process id before its output is
// collected.
inline ProcessResult run_game(const RunDir& dir, const std::string& script, const char* profile = "vbe2",
                              const std::function<void(pid_t)>& while_running = {}) {
  dir.write_file("script.txt", "time-limit 60\n" + script);
  GameOptions options;
  options.profile = profile;
  options.alarm_seconds = 90;
  ChildProcess game([&] { exec_game(dir.path(), options); });
  if (while_running) while_running(game.pid());
  return game.finish();
}

// The game started on a script and watched while it runs: its standard error is
// kept in the run directory, and its own handlers see the fatal signals.
class GameProcess {
 public:
  explicit GameProcess(const std::string& name) : dir_(name) {}

  const fs::path& dir() const { return dir_.path(); }
  void write_file(const std::string& name, const std::string& text) const { dir_.write_file(name, text); }

  void start(const std::string& script, const std::string& asan_extra = "") {
    write_file("script.txt", script);
    GameOptions options;
    options.game_handles_fatal_signals = true;
    options.asan_extra = asan_extra;
    child_.emplace([&] { exec_game(dir_.path(), options); }, dir_.path() / "stderr.txt");
  }
  pid_t pid() const { return child_->pid(); }
  // Waits for the game to write `file` (a screenshot its script takes at the point of
  // interest); false when the game ended first.
  bool wait_for_file(const std::string& file) { return child_->wait_for_file(dir_.path() / file); }
  ProcessResult finish() { return child_->finish(); }
  std::string error_output() const {
    std::ifstream in(dir_.path() / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  RunDir dir_;
  std::optional<ChildProcess> child_;  // declared after dir_: the child ends before its directory goes
};

// How many times `needle` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

}  // namespace test_support
