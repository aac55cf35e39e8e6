// Writing files so that no reader ever sees half of one and nothing else is clobbered:
// every file the project writes (screenshots, recordings, the tools' outputs) goes
// through here. The bytes go to a fresh temporary file beside the target, made
// exclusively under a name of its own and never through a link, and only a complete,
// flushed file is renamed over the target. A failed write leaves the old file as it
// was and no temporary behind. A target that exists and is not a regular file (a
// directory, a device, a fifo, a symbolic link) is refused and left untouched.
//
// Signals. From the temporary's making to its rename (or removal) SIGTERM, SIGHUP,
// SIGINT and SIGQUIT are held back in the calling thread: one that arrives meanwhile
// takes its course (the program's own handler, or the default) once the target is
// whole, old or new, and no temporary is left. SIGXFSZ is ignored meanwhile, so that a
// file-size limit shows as a failed write (EFBIG) and is reported like a full disk.
// A program's other threads are to hold the termination signals back for good, so
// that they reach the thread that writes: the headless host's watchdog does, and so
// do the GL driver's threads behind a window (Mesa's).
#pragma once

#include <cstddef>
#include <string>

namespace io {

// Writes `size` bytes to `path`. Returns "" or a message naming the file.
std::string write_file_safely(const std::string& path, const void* data, size_t size);

}  // namespace io
