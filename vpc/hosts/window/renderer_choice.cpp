// The renderer's choice, and the child process that asks OpenGL what it is.
#include "vpc/hosts/window/renderer_choice.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vpc {

namespace {

constexpr int kProbeTimeoutMs = 5000;  // a display that does not answer: no OpenGL to speak of
constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
constexpr size_t kLongestName = 200;

// Names that Mesa and other drivers give their software rasterisers.
bool is_software(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

// In the child: the renderer's name of an OpenGL context on a hidden window, written
// to `fd`, or nothing where there is none. The child never returns.
[[noreturn]] void tell_gl_renderer(int fd) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* name = nullptr;
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    if (SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
      if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        using GetString = const unsigned char* (*)(unsigned);
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
          name = reinterpret_cast<const char*>(get(kGlRenderer));
        (void)context;
      }
    }
  }
  if (name) {
    ssize_t ignored = ::write(fd, name, std::min(std::strlen(name), kLongestName));
    (void)ignored;
  }
  _exit(0);
}

// What OpenGL is here: its renderer's name, or "" where there is no OpenGL.
std::string gl_renderer_name() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return "";
  }
  if (child == 0) {
    close(fds[0]);
    tell_gl_renderer(fds[1]);
  }
  close(fds[1]);
  std::string name;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      kill(child, SIGKILL);  // hung on the display: it says nothing more
      break;
    }
    char part[256];
    const ssize_t got = read(fds[0], part, sizeof part);
    if (got <= 0) break;
    name.append(part, static_cast<size_t>(got));
  }
  close(fds[0]);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return name;
}

}  // namespace

RendererChoice choose_renderer(const std::string& setting) {
  if (setting == "software") return {true, "VPC_RENDERER=software"};
  if (setting == "accelerated") return {false, "VPC_RENDERER=accelerated"};
  const std::string name = gl_renderer_name();
  if (name.empty()) return {true, "no OpenGL here"};
  if (is_software(name)) return {true, "OpenGL here is " + name + ", in software"};
  return {false, "OpenGL here is " + name};
}

}  // namespace vpc
