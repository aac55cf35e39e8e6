// Safe file writing: a temporary made exclusively beside the target, written, flushed
// and renamed into place with the termination signals held back.
#include "io/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace io {

namespace {

constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr size_t kMaxBaseInName = 160;  // of the target's name, in the temporary's name
constexpr int kNameAttempts = 100;

// While it lives, the termination signals are held back in this thread and SIGXFSZ
// is ignored; both are put back as they were after.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    sigset_t terminating;
    sigemptyset(&terminating);
    for (int sig : kTerminatingSignals) sigaddset(&terminating, sig);
    pthread_sigmask(SIG_BLOCK, &terminating, &saved_mask_);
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

// "" when `path` does not exist or is a regular file, else why it is refused.
std::string check_target(const std::string& path, struct stat& st, bool& exists) {
  exists = false;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return path + ": cannot look at it: " + std::strerror(errno);
  }
  exists = true;
  if (!S_ISREG(st.st_mode)) return path + ": is " + describe(st) + ", not a regular file; it is left as it is";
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

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is on disk too; a folder that cannot be synced is no failure
  close(fd);
}

// The temporary file beside a target: made, written, and renamed into place or removed.
class Temporary {
 public:
  ~Temporary() { remove(); }

  // "" or why none could be made. A name that exists is someone else's file (or a
  // link): never touched, another name is tried.
  std::string create(const std::string& path, const std::string& folder_prefix, const std::string& base) {
    const std::string prefix = folder_prefix + "." + base.substr(0, kMaxBaseInName) + ".";
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      name_ = prefix + unique_suffix() + ".tmp";
      fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) return {};
      if (errno != EEXIST) return path + ": cannot create a temporary file beside it: " + std::strerror(errno);
    }
    return path + ": cannot find a free temporary name beside it";
  }

  int fd() const { return fd_; }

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

  // Flushed to disk and closed: "" or the system's reason.
  std::string finish() {
    if (fsync(fd_) != 0) return std::strerror(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return std::strerror(errno);
    return {};
  }

  // "" or the system's reason; the temporary is gone either way.
  std::string rename_to(const std::string& path) {
    if (std::rename(name_.c_str(), path.c_str()) != 0) return std::strerror(errno);
    name_.clear();
    return {};
  }

  void remove() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!name_.empty()) unlink(name_.c_str());
    name_.clear();
  }

 private:
  int fd_ = -1;
  std::string name_;  // "" once renamed or removed
};

}  // namespace

std::string write_file_safely(const std::string& path, const void* data, size_t size) {
  if (path.empty()) return "cannot write a file of no name";
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return path + ": names a folder, not a file";
  const std::string folder_prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  struct stat st {};
  bool exists = false;
  if (std::string refused = check_target(path, st, exists); !refused.empty()) return refused;

  SignalsHeldBack held_back;  // the temporary is gone or in place before a signal acts
  Temporary temporary;
  if (std::string e = temporary.create(path, folder_prefix, base); !e.empty()) return e;
  // A file that is replaced keeps its permissions; a new one gets the usual 0666 less the umask.
  if (exists) fchmod(temporary.fd(), st.st_mode & 07777);
  std::string why = temporary.write(data, size);
  if (why.empty()) why = temporary.finish();
  if (!why.empty()) return path + ": " + why + "; the file is left as it was";
  // The target may have become something else meanwhile.
  if (std::string refused = check_target(path, st, exists); !refused.empty()) return refused;
  if (std::string e = temporary.rename_to(path); !e.empty()) return path + ": cannot rename into place: " + e;
  sync_folder(folder_prefix.empty() ? "." : folder_prefix);
  return {};
}

}  // namespace io
