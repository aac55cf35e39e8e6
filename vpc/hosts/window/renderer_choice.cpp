// The renderer's choice, the child process that asks OpenGL what it is, and the answers
// kept by display.
#include "vpc/hosts/window/renderer_choice.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "io/safe_file.h"

namespace vpc {

namespace {

constexpr int kProbeTimeoutMs = 5000;  // a display that does not answer: no OpenGL to speak of
constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
constexpr size_t kLongestName = 200;
constexpr size_t kDisplaysKept = 16;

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

// The child asking OpenGL: its process and the read end of its pipe, or -1 where it
// could not be started.
struct Asking {
  pid_t child = -1;
  int fd = -1;
};

Asking ask_in_a_child() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (child == 0) {
    close(fds[0]);
    tell_gl_renderer(fds[1]);
  }
  close(fds[1]);
  return {child, fds[0]};
}

// What the child says OpenGL is here: its renderer's name, or "" where there is no
// OpenGL (or no child, or none that answers in time).
std::string child_says(Asking& asking) {
  if (asking.child < 0) return "";
  std::string name;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{asking.fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      kill(asking.child, SIGKILL);  // hung on the display: it says nothing more
      break;
    }
    char part[256];
    const ssize_t got = read(asking.fd, part, sizeof part);
    if (got <= 0) break;
    name.append(part, static_cast<size_t>(got));
  }
  close(asking.fd);
  while (waitpid(asking.child, nullptr, 0) < 0 && errno == EINTR) {
  }
  asking = {};
  return name;
}

// ---- The answers kept --------------------------------------------------------------------

// The display SDL will open and the server on it now: "NAME\tSOCKET INODE MADE", or
// the name alone for a display with no socket here (another machine's); "" for none.
std::string display_key() {
  std::string name, socket;
  if (const char* x = std::getenv("DISPLAY"); x && *x) {
    name = x;
    const size_t colon = name.rfind(':');
    const std::string host = colon == std::string::npos ? "" : name.substr(0, colon);
    if (colon != std::string::npos && (host.empty() || host == "unix"))
      socket = "/tmp/.X11-unix/X" + name.substr(colon + 1, name.find('.', colon) - colon - 1);
  } else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    name = wayland;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    socket = name[0] == '/' ? name : std::string(runtime ? runtime : "") + "/" + name;
  } else {
    return "";
  }
  for (char& c : name)
    if (c == '\t' || c == '\n') c = ' ';
  struct stat made {};
  if (socket.empty() || stat(socket.c_str(), &made) != 0) return name;
  return name + "\t" + socket + " " + std::to_string(made.st_ino) + " " + std::to_string(made.st_mtim.tv_sec) + "." +
         std::to_string(made.st_mtim.tv_nsec);
}

std::string cache_file() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache && *cache == '/') return std::string(cache) + "/vpc/renderers";
  if (home && *home) return std::string(home) + "/.cache/vpc/renderers";
  return "";
}

// The lines of the cache, the first the latest.
std::vector<std::string> cached_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line) && lines.size() < kDisplaysKept;)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The answer kept for the display of `key`, if one is.
bool cached_choice(const std::vector<std::string>& lines, const std::string& key, RendererChoice& choice) {
  for (const std::string& line : lines) {
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != '\t') continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::string kind, reason;
    if (!std::getline(fields, kind, '\t') || !std::getline(fields, reason)) return false;
    if (kind != "software" && kind != "accelerated") return false;
    choice = {kind == "software", reason + ", as found at an earlier start"};
    return true;
  }
  return false;
}

void keep_choice(const std::string& file, std::vector<std::string> lines, const std::string& key,
                 const RendererChoice& choice) {
  std::erase_if(lines, [&](const std::string& line) { return line.compare(0, key.size() + 1, key + "\t") == 0; });
  lines.insert(lines.begin(), key + "\t" + (choice.software ? "software" : "accelerated") + "\t" + choice.reason);
  if (lines.size() > kDisplaysKept) lines.resize(kDisplaysKept);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
  io::write_file_safely(file, text.data(), text.size());  // a cache: where it cannot be kept, the next start asks again
}

RendererChoice choice_of(const std::string& name) {
  if (name.empty()) return {true, "no OpenGL here"};
  if (is_software(name)) return {true, "OpenGL here is " + name + ", in software"};
  return {false, "OpenGL here is " + name};
}

}  // namespace

struct RendererQuestion::Asked {
  Asking asking;
  std::string key, file;
  std::vector<std::string> lines;
};

RendererQuestion::RendererQuestion(const std::string& setting) {
  if (setting == "software" || setting == "accelerated") {
    answer_ = {setting == "software", "VPC_RENDERER=" + setting};
    return;
  }
  asked_ = std::make_unique<Asked>();
  asked_->key = display_key();
  asked_->file = cache_file();
  if (!asked_->key.empty() && !asked_->file.empty()) {
    asked_->lines = cached_lines(asked_->file);
    if (cached_choice(asked_->lines, asked_->key, answer_)) {
      asked_.reset();
      return;
    }
  }
  asked_->asking = ask_in_a_child();
}

RendererQuestion::~RendererQuestion() {
  if (asked_ && asked_->asking.child >= 0) {
    kill(asked_->asking.child, SIGKILL);
    child_says(asked_->asking);
  }
}

RendererChoice RendererQuestion::answer() {
  if (!asked_) return answer_;
  answer_ = choice_of(child_says(asked_->asking));
  for (char& c : answer_.reason)
    if (c == '\t' || c == '\n') c = ' ';
  if (!asked_->key.empty() && !asked_->file.empty())
    keep_choice(asked_->file, std::move(asked_->lines), asked_->key, answer_);
  asked_.reset();
  return answer_;
}

}  // namespace vpc
