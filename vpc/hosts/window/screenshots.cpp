// Numbered screenshot files, each linked into place whole under a name not yet taken.
#include "vpc/hosts/window/screenshots.h"

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "io/png_image.h"
#include "io/quoted.h"
#include "io/safe_file.h"

namespace vpc {

namespace {

std::string numbered_name(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "pds-%04d.png", number);
  return name;
}

// The folder from the root, as it is named now: the program may change its working
// directory later.
std::string absolute_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(folder.empty() ? "." : folder, error);
  if (error) return folder.empty() ? "." : folder;
  path = path.lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

ScreenshotFolder::ScreenshotFolder(std::string folder, std::string refused)
    : folder_(absolute_folder(folder)), refused_(std::move(refused)) {}

std::string ScreenshotFolder::write(const uint8_t* rgb) {
  if (!refused_.empty()) {
    std::fprintf(stderr, "window: screenshot failed: %s\n", refused_.c_str());
    return "";
  }
  std::error_code ignored;  // a folder that cannot be made is reported below, by the file
  std::filesystem::create_directories(folder_, ignored);
  std::vector<uint8_t> png;
  std::string error = io::encode_png_rgb(320, 200, rgb, png);
  std::string name;
  int number = last_ + 1;
  if (error.empty()) error = io::write_new_file_safely(folder_, numbered_name, number, png.data(), png.size(), name);
  if (!error.empty()) {
    std::fprintf(stderr, "window: screenshot failed: %s\n", error.c_str());
    return "";
  }
  last_ = number;
  std::fprintf(stderr, "window: screenshot %s\n", io::quoted(folder_ == "/" ? "/" + name : folder_ + "/" + name).c_str());
  return name;
}

}  // namespace vpc
