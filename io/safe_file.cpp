// Safe file writing: temporary files made exclusively beside their targets, renamed
// into place only when complete, and removed by the terminating signals' handlers
// when a write is cut short.
//
// The handlers are in place only while some temporary exists. They know the
// temporaries through a fixed table of paths (nothing is allocated in a handler), remove
// every one, put back the action that was in force before and hand the signal on: to
// the program's own handler (such as the library's SIGINT report), called from ours,
// or to the default action, by raising it again, which is then taken as soon as the
// handler returns. A signal whose action was "ignore" is left ignored. SIGXFSZ, whose
// default ends the process without a word, is ignored while a temporary exists, so
// that a file-size limit shows as a failed write (EFBIG) and is reported like a full
// disk.
//
// Threads. A signal sent to the process may be taken by any thread that does not hold
// it back. A thread that changes the table and the files it names holds the signals
// back and marks itself busy for that step; a handler marks that it is at work, waits
// for a busy thread to finish its step, and only then removes the temporaries. A step
// that finds a handler at work is not taken: the thread waits for the process to end.
#include "io/safe_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace io {

namespace {

// ---- Constants ----
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kSlots = 16;          // temporaries open at once (a recording, a screenshot, ...)
constexpr size_t kPathBytes = 4096;
constexpr size_t kMaxBaseInName = 160;  // of the target's name, in the temporary's name

// ---- State shared with the signal handlers ----
// Lock-free atomics only: they are safe to use from a handler.
struct Slot {
  std::atomic<int> used{0};
  std::atomic<int> removed{0};  // a handler removed it, and the process lived on
  char path[kPathBytes] = {};
};
Slot slots[kSlots];
struct sigaction previous_actions[kSignalCount];
struct sigaction previous_xfsz;
std::atomic<int> installed[kSignalCount];
std::atomic<int> busy{0};      // a thread is changing the table and the files it names
std::atomic<int> handling{0};  // a handler is at work: no temporary is made from now on
// Guarded by writers (between threads that write files):
std::mutex writers;
int active = 0;  // slots in use; the handlers are installed while it is not 0
bool xfsz_ignored = false;

int signal_index(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

void on_terminating_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  handling.fetch_add(1);
  while (busy.load() != 0) sched_yield();  // only another thread can be busy: ours holds the signals back then
  for (Slot& slot : slots) {
    if (!slot.used.load() || slot.removed.load()) continue;
    unlink(slot.path);
    slot.removed.store(1);  // the slot stays its writer's until it lets go of it
  }
  const int i = signal_index(sig);
  const struct sigaction previous = previous_actions[i];
  sigaction(sig, &previous, nullptr);
  installed[i].store(0);
  const bool is_function = (previous.sa_flags & SA_SIGINFO)
                               ? previous.sa_sigaction != nullptr
                               : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
  if (is_function) {
    if (previous.sa_flags & SA_SIGINFO)
      previous.sa_sigaction(sig, info, context);
    else
      previous.sa_handler(sig);
    // It returned. One that raised the signal again to end the process left it
    // pending (held back until this handler returns): no new temporary before then.
    sigset_t pending;
    sigpending(&pending);
    if (!sigismember(&pending, sig)) handling.fetch_sub(1);
  } else {
    // The default action: the signal is held back while its handler runs, so raised
    // now it is taken on return, and the process ends.
    raise(sig);
  }
  errno = saved_errno;
}

// A writer that finds a handler at work waits for the process to end by its signal,
// rather than report a failure that its caller might act on first. A program whose own
// handler lets it live on goes on from here; so does one whose handler, on another
// thread, waits for something this thread holds: the wait is bounded for that case.
constexpr int kSignalWaitMs = 3000;
void wait_while_a_signal_ends_the_process() {
  for (int ms = 0; ms < kSignalWaitMs && handling.load() != 0; ++ms) {
    const struct timespec pause {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// One step that changes the table and the files it names: the signals held back in
// this thread, other writing threads kept out, and the handlers of other threads made
// to wait until the step is done.
class TableChange {
 public:
  TableChange() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    writers.lock();
    busy.fetch_add(1);
  }
  ~TableChange() {
    busy.fetch_sub(1);
    writers.unlock();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  TableChange(const TableChange&) = delete;
  TableChange& operator=(const TableChange&) = delete;
  // A handler has begun: the process is ending by a signal.
  static bool signal_under_way() { return handling.load() != 0; }

 private:
  sigset_t saved_;
};

// Called within a TableChange.
void install_handlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_terminating_signal)
      continue;  // still ours from an earlier write
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_sigaction = on_terminating_signal;
    ours.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    for (int sig : kSignals) sigaddset(&ours.sa_mask, sig);  // one handler at a time
    previous_actions[i] = current;
    sigaction(kSignals[i], &ours, nullptr);
    installed[i].store(1);
  }
  struct sigaction xfsz {};
  sigaction(SIGXFSZ, nullptr, &xfsz);
  if (!(xfsz.sa_flags & SA_SIGINFO) && xfsz.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    previous_xfsz = xfsz;
    sigaction(SIGXFSZ, &ignore, nullptr);
    xfsz_ignored = true;
  }
}

// Called within a TableChange. A handler that someone installed over ours since
// (keeping ours as the one to chain to) stays: ours then only passes the signal on.
void remove_handlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!installed[i].load()) continue;
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_terminating_signal)
      sigaction(kSignals[i], &previous_actions[i], nullptr);
    installed[i].store(0);
  }
  if (xfsz_ignored) {
    struct sigaction current {};
    sigaction(SIGXFSZ, nullptr, &current);
    if (current.sa_handler == SIG_IGN) sigaction(SIGXFSZ, &previous_xfsz, nullptr);
    xfsz_ignored = false;
  }
}

// Called within a TableChange; -1 when the table is full.
int take_slot(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used.load()) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].removed.store(0);
    slots[i].used.store(1);
    if (active++ == 0) install_handlers();
    return i;
  }
  return -1;
}

// Called within a TableChange.
void release_slot(int i) {
  slots[i].used.store(0);
  if (--active == 0) remove_handlers();
}

// Runs `step` as one TableChange once no handler is at work, waiting (for a bounded
// time) while one is; `step` is told whether one still is after the waits.
template <class Step>
void change_table(Step step) {
  for (int tries = 0;; ++tries) {
    {
      TableChange change;
      const bool under_way = TableChange::signal_under_way();
      if (!under_way || tries == 2) {
        step(under_way);
        return;
      }
    }
    wait_while_a_signal_ends_the_process();
  }
}

std::string describe(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISFIFO(st.st_mode)) return "a fifo";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

// "" when `path` does not exist or is a regular file, else why it is refused.
std::string check_target(const std::string& path, struct stat& st, bool& exists) {
  exists = false;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return path + ": cannot look at it: " + std::strerror(errno);
  }
  exists = true;
  if (!S_ISREG(st.st_mode))
    return path + ": is " + describe(st) + ", not a regular file; it is left as it is";
  return {};
}

std::string unique_suffix() {
  static std::atomic<unsigned> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  char text[40];
  std::snprintf(text, sizeof text, "%d-%08x", static_cast<int>(getpid()), static_cast<unsigned>(x));
  return text;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is on disk too; a folder that cannot be synced is no failure
  close(fd);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// ---- Streaming ----

SafeFileWriter::~SafeFileWriter() { abandon(); }

std::string SafeFileWriter::open(const std::string& path) {
  abandon();
  error_.clear();
  path_ = path;
  if (path.empty()) return error_ = "cannot write a file of no name";
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return error_ = path + ": names a folder, not a file";
  struct stat st {};
  bool exists = false;
  if (std::string refused = check_target(path, st, exists); !refused.empty()) return error_ = refused;

  const std::string prefix = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                             base.substr(0, kMaxBaseInName) + ".";
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string candidate = prefix + unique_suffix() + ".tmp";
    if (candidate.size() >= kPathBytes) return error_ = path + ": the name is too long";
    int why = 0;
    bool refused = false, full = false;
    change_table([&](bool under_way) {
      if (under_way) {
        refused = true;
        return;
      }
      const int slot = take_slot(candidate);
      if (slot < 0) {
        full = true;
        return;
      }
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      why = errno;
      if (fd < 0) {
        release_slot(slot);
      } else {
        fd_ = fd;
        slot_ = slot;
        temporary_ = candidate;
      }
    });
    if (refused) return error_ = path + ": not written: the program is ending by a signal";
    if (full) return error_ = path + ": too many files being written at once";
    // A name that exists is someone else's file: never touched, another name tried.
    if (fd_ < 0 && why != EEXIST)
      return error_ = path + ": cannot create a temporary file beside it: " + std::strerror(why);
  }
  if (fd_ < 0) return error_ = path + ": cannot find a free temporary name beside it";
  // A file that is replaced keeps its permissions; a new one gets the usual 0666 less the umask.
  if (exists) fchmod(fd_, st.st_mode & 07777);
  return {};
}

std::string SafeFileWriter::write(const void* data, size_t size) {
  if (!error_.empty()) return error_;
  if (slot_ < 0) return error_ = path_ + ": not open for writing";
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (slots[slot_].removed.load()) return interrupted();
    const ssize_t put = ::write(fd_, p, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    p += put;
    size -= static_cast<size_t>(put);
  }
  return {};
}

std::string SafeFileWriter::commit() {
  if (!error_.empty()) return error_;
  if (slot_ < 0) return error_ = path_ + ": not open for writing";
  if (fsync(fd_) != 0) return fail(std::strerror(errno));
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return fail(std::strerror(errno));
  struct stat st {};
  bool exists = false;
  if (std::string refused = check_target(path_, st, exists); !refused.empty()) {
    abandon();
    return error_ = refused;
  }
  bool interrupted = false;
  int renamed = -1, why = 0;
  change_table([&](bool under_way) {
    interrupted = under_way || slots[slot_].removed.load();
    if (!interrupted) {
      renamed = std::rename(temporary_.c_str(), path_.c_str());
      why = errno;
    }
    if (renamed != 0 && !slots[slot_].removed.load()) unlink(temporary_.c_str());
    release_slot(slot_);
    slot_ = -1;
  });
  if (interrupted) {
    wait_while_a_signal_ends_the_process();
    return error_ = path_ + ": the write was interrupted by a signal; the file is left as it was";
  }
  if (renamed != 0) return error_ = path_ + ": cannot rename into place: " + std::strerror(why);
  sync_folder(folder_of(path_));
  return {};
}

void SafeFileWriter::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (slot_ < 0) return;
  change_table([&](bool) {
    if (!slots[slot_].removed.load()) unlink(temporary_.c_str());
    release_slot(slot_);
    slot_ = -1;
  });
}

std::string SafeFileWriter::interrupted() {
  abandon();
  wait_while_a_signal_ends_the_process();
  return error_ = path_ + ": the write was interrupted by a signal; the file is left as it was";
}

std::string SafeFileWriter::fail(const std::string& why) {
  abandon();
  return error_ = path_ + ": " + why + "; the file is left as it was";
}

// ---- One call ----

std::string write_file_safely(const std::string& path, const void* data, size_t size) {
  SafeFileWriter writer;
  if (std::string e = writer.open(path); !e.empty()) return e;
  if (std::string e = writer.write(data, size); !e.empty()) return e;
  return writer.commit();
}

}  // namespace io
