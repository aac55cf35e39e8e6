// The window's screenshots: 320 x 200 PNGs of what the screen shows through the DAC,
// the same bytes the headless host writes, named pds-0001.png, pds-0002.png, ... in
// the VPC_SCREENSHOTS folder (made when missing), which the messages name whole (from
// the root: "window: screenshot /home/ada/Pictures/pds-0001.png"). Each is written whole and then
// linked to the next number whose name is free (io/safe_file.h), so an earlier
// screenshot or any other file is never overwritten, and no name shows a part of one.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

class ScreenshotFolder {
 public:
  // "": the working directory. `refused`: "" or why no screenshot can be written
  // (Settings::screenshots_refused), said in place of each.
  explicit ScreenshotFolder(std::string folder, std::string refused = "");
  // Writes the 320 x 200 RGB picture as the next file and says so on stderr; gives the
  // file's name in the folder, or "" (said on stderr too) when none could be written.
  std::string write(const uint8_t* rgb);
  const std::string& folder() const { return folder_; }  // absolute

 private:
  std::string folder_;
  std::string refused_;
  int last_ = 0;
};

}  // namespace vpc
