// Runs the game binary headless in a directory of its own, as a child process: the
// four data files copied in (or replaced by something else), an input script, its
// standard output caught through a pipe and its peak memory read from wait4's usage.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

struct GameResult {
  std::string output;  // standard output, whole
  int status = 0;      // as wait4 gives it
  long peak_rss_kb = 0;
  bool exited() const { return WIFEXITED(status); }
  int exit_code() const { return WEXITSTATUS(status); }
  bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

inline const char* const kDataFiles[] = {"qlix1.fnt", "qlix1.qlx", "pal.qlx", "kelpo.qlx"};

class GameProcess {
 public:
  // A fresh directory with the game's data files, taken from the build's run directory.
  explicit GameProcess(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("pds-" + name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    for (const char* file : kDataFiles)
      std::filesystem::copy_file(std::filesystem::path(PDS_RUN_DIR) / file, dir_ / file);
  }
  ~GameProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  void write_file(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Starts the game on `script`. The sanitizers leave the fatal signals to the game:
  // its handlers must see them and then take the default course, not a sanitizer's.
  // `asan_extra` adds AddressSanitizer options (ignored by a build without it).
  void start(const std::string& script, const std::string& asan_extra = "") {
    write_file("script.txt", script);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) std::abort();
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_ends[0]);
      dup2(pipe_ends[1], STDOUT_FILENO);
      close(pipe_ends[1]);
      const int err = open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, STDERR_FILENO);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("VPC_HOST", "headless", 1);
      setenv("VPC_SCRIPT", "script.txt", 1);
      std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
      asan += std::string(asan.empty() ? "" : ":") + "handle_segv=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0";
      if (!asan_extra.empty()) asan += ":" + asan_extra;
      setenv("ASAN_OPTIONS", asan.c_str(), 1);
      execl(PDS_GAME_BINARY, PDS_GAME_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    out_fd_ = pipe_ends[0];
  }

  pid_t pid() const { return pid_; }

  // Waits for the game to write `file` (a screenshot the script takes at the point of
  // interest); false when the game ended first. Host time bounds only a game that hangs.
  bool wait_for_file(const std::string& file) {
    for (int i = 0; i < 60000; ++i) {
      if (std::filesystem::exists(dir_ / file)) return true;
      if (wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
        reaped_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  GameResult finish() {
    GameResult result;
    char chunk[4096];
    ssize_t n;
    while ((n = read(out_fd_, chunk, sizeof chunk)) > 0) result.output.append(chunk, n);
    close(out_fd_);
    out_fd_ = -1;
    if (!reaped_) wait4(pid_, &status_, 0, &usage_);
    result.status = status_;
    result.peak_rss_kb = usage_.ru_maxrss;
    pid_ = -1;
    return result;
  }

  std::string error_output() const {
    std::ifstream in(dir_ / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  rusage usage_{};
};

// How many times `needle` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}
