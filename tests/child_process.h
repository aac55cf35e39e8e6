// Runs a piece of a test in a child process and hands back what the child printed
// on standard output and how it ended: the way to test paths that end the program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

struct ChildResult {
  std::string output;  // everything written to standard output
  int status = 0;      // as waitpid gives it
  bool exited() const { return WIFEXITED(status); }
  int exit_code() const { return WEXITSTATUS(status); }
  bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

// A child whose body returns instead of ending the program exits with this status.
constexpr int kChildReturned = 99;

inline ChildResult run_in_child(const std::function<void()>& body) {
  std::fflush(stdout);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[1]);
    body();
    std::fflush(stdout);
    _exit(kChildReturned);
  }
  close(pipe_ends[1]);
  ChildResult result;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, n);
  close(pipe_ends[0]);
  waitpid(pid, &result.status, 0);
  return result;
}
