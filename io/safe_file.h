// Writing files so that no reader ever sees half of one and nothing else is clobbered:
// every file the project writes whole (screenshots, the tools' outputs) goes through
// here. The bytes go to a fresh temporary file beside the target, made exclusively
// under a name of its own and never through a link, and only a complete, flushed file
// is renamed over the target (or linked to a new name). A failed write leaves the old
// file as it was and no temporary behind, or says where one was left. A target that
// exists and is not a regular file (a directory, a device, a fifo, a symbolic link) is
// refused and left untouched.
//
// Temporaries. A temporary is named .NAME.PID-XXXXXXXX.tmp, NAME the target's name
// and PID the writing process's. Its writer holds an flock on it from its making to its
// end, and marks it meanwhile with the sticky bit (which means nothing on a file). A
// process killed outright (SIGKILL) while writing leaves at most that one; every write
// into a folder first removes the temporaries there that this user's writers left: of
// this pattern, marked, and locked by nobody. What it removes is proven abandoned, never
// guessed from a name or a PID: a user's own file of such a name stays, and so does the
// temporary of a writer alive in another PID namespace (a container sharing the
// folder), whose PID is nobody's here. Where the file system makes files of no name
// (O_TMPFILE: ext4, xfs, btrfs, tmpfs) a temporary is locked and marked before its name
// is linked to it; elsewhere a kill in the instant between its making and its marking
// leaves one that stays, and where the file system keeps no locks or no sticky bit on
// files (NFS, FAT) every temporary a kill leaves stays.
//
// Signals. From the temporary's making to its rename (or removal) every signal whose
// default action ends the process is held back in the calling thread (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGIO,
// SIGPWR, SIGSTKFLT, SIGABRT from another process, and the real-time signals): one that
// arrives meanwhile takes its course (the program's own handler, or the default) once
// the target is whole, old or new, and no temporary is left. Only these can end a
// write part way and leave its temporary: SIGKILL, and the signals of a fault in the
// program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS), which end it at
// once even when held back. SIGXFSZ is ignored meanwhile, so that a file-size limit
// shows as a failed write (EFBIG) and is reported like a full disk. A program's other
// threads are to hold these signals back for good (signals_held_back), so that they
// reach the thread that writes: the headless host's watchdog holds back all, and so do
// the GL driver's threads behind a window (Mesa's); SDL's threads hold back the usual
// termination signals.
//
// Appended files. A file written as it grows (a recording) is made anew and appended
// to; each append is one write of whole lines, never a rewrite of the file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <signal.h>
#include <sys/types.h>

namespace io {

// Every message names its file quoted (io/quoted.h).
//
// The signals held back across a write (above).
sigset_t signals_held_back();

// Writes `size` bytes to `path`. Returns "" or a message naming the file.
std::string write_file_safely(const std::string& path, const void* data, size_t size);

// What a write may replace: only a file that begins with `signature` (an earlier
// screenshot, never another file by the same name), or an empty one where `empty_too`
// says so. `kind` names such a file in the message of a refusal: "a PNG picture".
struct Replaceable {
  std::string_view signature;
  const char* kind;
  bool empty_too = false;
};
std::string write_file_safely(const std::string& path, const void* data, size_t size, const Replaceable& only);
// "" unless something is at `path` that such a write would refuse to replace; then
// the message the write would give.
std::string check_replaceable(const std::string& path, const Replaceable& only);

// Writes the bytes as a new file in `folder` ("" or "." for the working directory)
// under `name(number)` for the first number, from `number` on, whose name is free. The
// whole file is written to a temporary and then linked to that name, which fails
// when the name is taken: the name appears with the whole file in it, and no file is
// ever replaced. On success `number` is the one taken and `taken` its name.
std::string write_new_file_safely(const std::string& folder, const std::function<std::string(int)>& name,
                                  int& number, const void* data, size_t size, std::string& taken);

// A file made anew (an existing regular file is emptied, where `only` allows it;
// anything else is refused) and appended to.
class AppendedFile {
 public:
  AppendedFile() = default;
  ~AppendedFile();
  AppendedFile(const AppendedFile&) = delete;
  AppendedFile& operator=(const AppendedFile&) = delete;

  // "" or a message naming the file. The file found there is looked at through the
  // opened file itself, so that nothing put there meanwhile is emptied unseen.
  std::string open(const std::string& path, const Replaceable* only = nullptr);
  // Appends the text: "" or a message naming the file. A failed append leaves none of
  // the text in the file, so that the same may be tried again.
  std::string append(std::string_view text);
  // The same for a signal's handler: nothing allocated, no message made. 0 or the
  // system's error number; `part_left` says that a part of the text stayed at the end.
  int append_quietly(std::string_view text, bool& part_left);
  // Flushed to disk and closed: "" or a message naming the file.
  std::string close();

 private:
  int fd_ = -1;
  std::string path_;
  off_t size_ = 0;  // what was appended in whole
};

}  // namespace io
