// Writing files so that no reader ever sees half of one and nothing else is clobbered:
// every file the project writes (screenshots, recordings, the tools' outputs) goes
// through here. The bytes go to a fresh temporary file beside the target, made
// exclusively under a name of its own, and only a complete, flushed file is renamed
// over the target. A failed write, or one cut short by SIGTERM, SIGHUP, SIGINT or
// SIGQUIT, leaves the old file as it was and no temporary behind (on a signal the
// temporary is removed and the signal then takes its course, through whatever handler
// was in place before). A target that exists and is not a regular file (a directory,
// a device, a fifo, a symbolic link) is refused and left untouched.
#pragma once

#include <cstddef>
#include <string>

namespace io {

// ---- One call ----------------------------------------------------------------------
// Writes `size` bytes to `path`. Returns "" or a message naming the file.
std::string write_file_safely(const std::string& path, const void* data, size_t size);

// ---- Streaming: open, write as often as needed, then commit ----------------------------
// For a file made piece by piece (a recording). Nothing appears under the target's name
// before commit(); destroying an uncommitted writer removes its temporary.
class SafeFileWriter {
 public:
  SafeFileWriter() = default;
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  std::string open(const std::string& path);             // "" or a message naming the file
  std::string write(const void* data, size_t size);      // after the first failure, every call fails
  std::string commit();                                  // flush to disk, rename into place, close
  void abandon();                                        // remove the temporary; the target is untouched
  bool is_open() const { return slot_ >= 0; }

 private:
  std::string fail(const std::string& why);              // abandons and keeps the message
  std::string interrupted();                             // a signal's handler removed the temporary
  int fd_ = -1;
  int slot_ = -1;                                        // the signal handlers' record of the temporary
  std::string path_, temporary_, error_;
};

}  // namespace io
