// Numbered screenshot files, each created exclusively.
#include "vpc/hosts/window/screenshots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "io/png_image.h"
#include "vpc/hosts/host.h"

namespace vpc {

ScreenshotFolder::ScreenshotFolder(std::string folder) : folder_(folder.empty() ? "." : std::move(folder)) {}

std::string ScreenshotFolder::write() {
  std::error_code ignored;  // a folder that cannot be made is reported below, by the file
  std::filesystem::create_directories(folder_, ignored);
  std::string name, path;
  for (;;) {
    char number[32];
    std::snprintf(number, sizeof number, "pds-%04d.png", ++last_);
    name = number;
    path = folder_ + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    if (errno != EEXIST) {
      std::fprintf(stderr, "window: cannot write a screenshot in %s: %s\n", folder_.c_str(), std::strerror(errno));
      --last_;
      return "";
    }
  }
  std::vector<uint8_t> rgb(320 * 200 * 3);
  host_render_screen(rgb.data());
  std::string error = io::write_png_rgb(path, 320, 200, rgb.data());
  if (!error.empty()) {
    ::unlink(path.c_str());
    std::fprintf(stderr, "window: screenshot failed: %s\n", error.c_str());
    return "";
  }
  std::fprintf(stderr, "window: screenshot %s\n", path.c_str());
  return name;
}

}  // namespace vpc
