// Safe file writing: a temporary made exclusively beside the target, written, flushed
// and renamed into place (or linked to a free name) with the termination signals held
// back; the temporaries of writers that have gone (their lock free, their mark still on)
// swept away first.
#include "io/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>  // flock
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/quoted.h"

namespace io {

namespace {

// The signals whose default action ends the process, but SIGKILL (which nothing holds
// back) and those a fault of the program raises in it (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS): held back, such a fault would end the process at once all the
// same, and without the program's own handler. SIGABRT is held too: abort() lets its
// own through. The real-time signals follow.
constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                                       SIGPROF, SIGXCPU, SIGPIPE,   SIGIO,   SIGPWR,  SIGABRT, SIGSTKFLT};
constexpr size_t kMaxBaseInName = 160;  // of the target's name, in the temporary's name
constexpr int kNameAttempts = 100;
constexpr int kMaxNewNames = 1000000;   // numbered names tried for a new file
constexpr size_t kSuffixDigits = 8;     // the hex part of a temporary's name

sigset_t terminating_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kTerminatingSignals) sigaddset(&held, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&held, sig);
  return held;
}

// Made before main: a write made from a signal's handler (a recording's last lines)
// makes nothing.
const sigset_t kTerminating = terminating_signals();

// While it lives, the termination signals are held back in this thread and SIGXFSZ
// is ignored; both are put back as they were after.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    pthread_sigmask(SIG_BLOCK, &kTerminating, &saved_mask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_xfsz_);
  }
  ~SignalsHeldBack() {
    sigaction(SIGXFSZ, &saved_xfsz_, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);  // a signal held back is taken here
  }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t saved_mask_;
  struct sigaction saved_xfsz_;
};

std::string describe(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISFIFO(st.st_mode)) return "a fifo";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

// True when the open file `fd` is one `only` lets a write replace: it begins with the
// signature, or it is empty and that is allowed.
bool replaceable(int fd, const Replaceable& only) {
  std::string head(only.signature.size(), '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return (got == head.size() && head == only.signature) || (got == 0 && only.empty_too);
}

// True when the regular file at `path` is one `only` lets a write replace.
bool replaceable(const std::string& path, const Replaceable& only) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool yes = replaceable(fd, only);
  ::close(fd);
  return yes;
}

// "" when `path` does not exist or is a file the write may replace, else why it is refused.
std::string check_target(const std::string& path, const Replaceable* only, struct stat& st, bool& exists) {
  exists = false;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return quoted(path) + ": cannot look at it: " + std::strerror(errno);
  }
  exists = true;
  if (!S_ISREG(st.st_mode)) return quoted(path) + ": is " + describe(st) + ", not a regular file; it is left as it is";
  if (only && !replaceable(path, *only)) return quoted(path) + ": is not " + only->kind + "; it is left as it is";
  return {};
}

// A name no other writer picks: this process's number and a mix of the time and a count.
std::string unique_suffix() {
  static unsigned counter = 0;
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

// True when `name` is of the temporaries' pattern, .NAME.PID-XXXXXXXX.tmp.
bool temporary_name(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() < 2 + 1 + 1 + 1 + kSuffixDigits + kEnd.size() || name[0] != '.' ||
      name.substr(name.size() - kEnd.size()) != kEnd)
    return false;
  name.remove_suffix(kEnd.size());
  for (char c : name.substr(name.size() - kSuffixDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  name.remove_suffix(kSuffixDigits);
  if (name.back() != '-') return false;
  name.remove_suffix(1);
  size_t digits = 0;
  while (digits < name.size() && digits < 10 && name[name.size() - 1 - digits] >= '0' &&
         name[name.size() - 1 - digits] <= '9')
    ++digits;
  return digits > 0 && digits < name.size() && name[name.size() - 1 - digits] == '.' && name.size() - digits >= 3;
}

// Removes the temporaries in `folder` that this user's writers left when they were killed
// outright. One is known by what only a writer does: it bears the writer's mark (the sticky
// bit, which a writer sets only once it holds the temporary's lock), and no writer holds
// that lock, which goes only with the writer's end. Neither its name nor the PID in it
// counts: a user's own file of that name is left alone, and so is the temporary of a
// writer alive in another PID namespace, whose PID is nobody's here.
void remove_stale_temporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int at = dirfd(dir);
  const auto same_file = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  while (const dirent* entry = readdir(dir)) {
    if (!temporary_name(entry->d_name)) continue;
    struct stat st {};
    if (fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || !(st.st_mode & S_ISVTX))
      continue;
    const int fd = openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked by nobody, and still marked and under that name once this holds the lock: a
    // writer that had finished would have taken its mark off, or its name away.
    struct stat held {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && (held.st_mode & S_ISVTX) &&
        fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
      unlinkat(at, entry->d_name, 0);
    ::close(fd);
  }
  closedir(dir);
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is on disk too; a folder that cannot be synced is no failure
  close(fd);
}

// The folder part of a path, "" for one in the working directory, and the folder itself.
struct Place {
  std::string prefix;  // "" or the folder with its '/'
  std::string folder;  // "." or the folder, without its last '/'

  std::string base;    // the file's own name
};
Place place_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  Place p;
  p.base = slash == std::string::npos ? path : path.substr(slash + 1);
  p.prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  p.folder = p.prefix.empty() ? "." : p.prefix.size() == 1 ? p.prefix : p.prefix.substr(0, p.prefix.size() - 1);
  return p;
}

// The temporary file beside a target: made, written, and renamed or linked into place,
// or removed. From its making to its end its writer holds an flock on it, and while it
// holds it the temporary bears the writer's mark, the sticky bit (meaningless on a file),
// so that a sweep (remove_stale_temporaries) can tell an abandoned temporary from a live
// one and from anyone's own file. The mark goes when its name is gone: a file renamed or
// linked into place keeps the bit only if its writer is killed in that instant.
class Temporary {
 public:
  ~Temporary() { remove(); }

  // "" or why none could be made. A name that exists is someone else's file (or a
  // link): never touched, another name is tried. The temporary gets `mode`, or 0666
  // less the umask where `mode` is -1.
  std::string create(const std::string& path, const Place& place, int mode) {
    remove_stale_temporaries(place.folder);
    folder_ = place.folder;
    const std::string prefix = place.prefix + "." + place.base.substr(0, kMaxBaseInName) + ".";
    // Where the file system has them, a file of no name, locked and marked before a name
    // is linked to it: a kill at any moment leaves no temporary that is not both. The
    // link goes through /proc, which needs no privilege.
    fd_ = ::open(place.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      lock_and_mark(mode);
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name_ = prefix + unique_suffix() + ".tmp";
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
        if (errno != EEXIST) break;
      }
      name_.clear();
      ::close(fd_);  // no name ever showed it: it is gone
      fd_ = -1;
    }
    // Else a file made under its name, locked and marked just after.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      name_ = prefix + unique_suffix() + ".tmp";
      fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) break;
      if (errno != EEXIST) {
        name_.clear();
        return quoted(path) + ": cannot create a temporary file beside it: " + std::strerror(errno);
      }
    }
    if (fd_ < 0) {
      name_.clear();
      return quoted(path) + ": cannot find a free temporary name beside it";
    }
    lock_and_mark(mode);
    return {};
  }

  // "" or the system's reason.
  std::string write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t put = ::write(fd_, p, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        return std::strerror(errno);
      }
      p += put;
      size -= static_cast<size_t>(put);
    }
    return {};
  }

  // Flushed to disk: "" or the system's reason. It stays open, and locked, until its
  // name is gone.
  std::string finish() {
    if (fsync(fd_) != 0) return std::strerror(errno);
    return {};
  }

  // "" or the system's reason; the temporary is gone either way.
  std::string rename_to(const std::string& path) {
    if (std::rename(name_.c_str(), path.c_str()) != 0) return std::strerror(errno);
    name_.clear();
    unmark();
    return {};
  }

  // 0, or the system's error number (EEXIST: the name is taken).
  int link_to(const std::string& path) const { return ::link(name_.c_str(), path.c_str()) == 0 ? 0 : errno; }

  // "" once the temporary is gone, else where it was left: the end of a message.
  std::string remove() {
    std::string left;
    if (!name_.empty() && unlink(name_.c_str()) != 0 && errno != ENOENT)
      left = "; its temporary file " + quoted(place_of(name_).base) + " is left in " + quoted(folder_) + " (" +
             std::strerror(errno) + "; the next write there removes it)";
    else
      unmark();  // a name linked to it keeps none of the mark
    name_.clear();
    if (fd_ >= 0) ::close(fd_);  // the lock goes with it (a close error after fsync tells nothing more)
    fd_ = -1;
    return left;
  }

 private:
  void unmark() {
    if (marked_ && fd_ >= 0) fchmod(fd_, mode_);
    marked_ = false;
  }

  // The temporary gets `mode` (-1: what it was made with, 0666 less the umask). Marked
  // only once locked: a sweep never finds a marked temporary that nobody holds but one
  // whose writer has gone. Where the file system keeps no lock or no such bit, the
  // temporary goes unmarked, and a kill leaves it for good.
  void lock_and_mark(int mode) {
    struct stat st {};
    mode_ = mode >= 0 ? static_cast<mode_t>(mode) : fstat(fd_, &st) == 0 ? st.st_mode & 07777 : 0644;
    marked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0 && fchmod(fd_, mode_ | S_ISVTX) == 0;
    if (!marked_ && mode >= 0) fchmod(fd_, mode_);
  }

  int fd_ = -1;
  std::string name_;  // "" once renamed or removed
  std::string folder_;
  mode_t mode_ = 0;      // what it is to have in place
  bool marked_ = false;  // locked and bearing the mark
};

std::string write_replacing(const std::string& path, const void* data, size_t size, const Replaceable* only) {
  if (path.empty()) return "cannot write a file of no name";
  const Place place = place_of(path);
  if (place.base.empty() || place.base == "." || place.base == "..") return quoted(path) + ": names a folder, not a file";
  struct stat st {};
  bool exists = false;
  if (std::string refused = check_target(path, only, st, exists); !refused.empty()) return refused;

  SignalsHeldBack held_back;  // the temporary is gone or in place before a signal acts
  Temporary temporary;
  // A file that is replaced keeps its permissions; a new one gets the usual 0666 less the umask.
  if (std::string e = temporary.create(path, place, exists ? static_cast<int>(st.st_mode & 07777) : -1); !e.empty())
    return e;
  std::string why = temporary.write(data, size);
  if (why.empty()) why = temporary.finish();
  if (!why.empty()) return quoted(path) + ": " + why + "; the file is left as it was" + temporary.remove();
  // The target may have become something else meanwhile.
  if (std::string refused = check_target(path, only, st, exists); !refused.empty())
    return refused + temporary.remove();
  if (std::string e = temporary.rename_to(path); !e.empty())
    return quoted(path) + ": cannot rename into place: " + e + "; the file is left as it was" + temporary.remove();
  sync_folder(place.folder);
  return {};
}

}  // namespace

sigset_t signals_held_back() { return kTerminating; }

std::string write_file_safely(const std::string& path, const void* data, size_t size) {
  return write_replacing(path, data, size, nullptr);
}

std::string write_file_safely(const std::string& path, const void* data, size_t size, const Replaceable& only) {
  return write_replacing(path, data, size, &only);
}

std::string check_replaceable(const std::string& path, const Replaceable& only) {
  struct stat st {};
  bool exists = false;
  if (lstat(path.c_str(), &st) != 0) return {};  // nothing there: the write itself says what stops it
  return check_target(path, &only, st, exists);
}

std::string write_new_file_safely(const std::string& folder, const std::function<std::string(int)>& name,
                                  int& number, const void* data, size_t size, std::string& taken) {
  const std::string prefix = folder.empty() || folder == "." ? std::string() : folder + "/";
  const std::string first = prefix + name(number);
  SignalsHeldBack held_back;
  Temporary temporary;
  if (std::string e = temporary.create(first, place_of(first), -1); !e.empty()) return e;
  std::string why = temporary.write(data, size);
  if (why.empty()) why = temporary.finish();
  if (!why.empty()) return quoted(first) + ": " + why + temporary.remove();
  for (int tries = 0; tries < kMaxNewNames; ++tries, ++number) {
    const std::string path = prefix + name(number);
    const int error = temporary.link_to(path);
    if (error == EEXIST) continue;
    if (error != 0) return quoted(path) + ": cannot link it into place: " + std::strerror(error) + temporary.remove();
    taken = name(number);
    // The file is whole under its name by now; a temporary that cannot be removed
    // (the folder made read-only this instant) goes with the next write there.
    temporary.remove();
    sync_folder(prefix.empty() ? "." : prefix);
    return {};
  }
  return quoted(prefix + name(number)) + ": no free name is left" + temporary.remove();
}

// ---- Appended files -------------------------------------------------------------------

AppendedFile::~AppendedFile() { close(); }

std::string AppendedFile::open(const std::string& path, const Replaceable* only) {
  close();
  path_ = path;
  struct stat st {};
  bool exists = false;
  if (std::string refused = check_target(path, only, st, exists); !refused.empty()) return refused;
  // Never through a link, and never blocked by a fifo put there meanwhile.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0) return quoted(path) + ": cannot create it: " + std::strerror(errno);
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string kind = describe(st);
    ::close(fd_);
    fd_ = -1;
    return quoted(path) + ": is " + kind + ", not a regular file; it is left as it is";
  }
  if (only && st.st_size > 0 && !replaceable(fd_, *only)) {  // put there since it was looked at
    ::close(fd_);
    fd_ = -1;
    return quoted(path) + ": is not " + only->kind + "; it is left as it is";
  }
  if (ftruncate(fd_, 0) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    return quoted(path) + ": cannot empty it: " + std::strerror(error);
  }
  fcntl(fd_, F_SETFL, O_APPEND);
  size_ = 0;
  return {};
}

int AppendedFile::append_quietly(std::string_view text, bool& part_left) {
  part_left = false;
  if (fd_ < 0) return EBADF;
  SignalsHeldBack held_back;  // a signal waits until the lines are whole
  const size_t length = text.size();
  while (!text.empty()) {
    const ssize_t put = ::write(fd_, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      part_left = ftruncate(fd_, size_) != 0;
      return error;
    }
    text.remove_prefix(static_cast<size_t>(put));
  }
  size_ += static_cast<off_t>(length);
  return 0;
}

std::string AppendedFile::append(std::string_view text) {
  if (fd_ < 0) return quoted(path_) + ": is not open";
  bool part_left = false;
  const int error = append_quietly(text, part_left);
  if (error == 0) return {};
  return quoted(path_) + ": " + std::strerror(error) + (part_left ? "; a part of the lines is left at its end" : "");
}

std::string AppendedFile::close() {
  if (fd_ < 0) return {};
  std::string error;
  if (fsync(fd_) != 0) error = quoted(path_) + ": " + std::strerror(errno);
  if (::close(fd_) != 0 && error.empty()) error = quoted(path_) + ": " + std::strerror(errno);
  fd_ = -1;
  return error;
}

}  // namespace io
