// Safe file writing: whole files or none, nothing but the target ever touched, targets
// that are not regular files refused, concurrent writers, a full disk, signals during
// a write (in a child writing on and on, and in the game taking screenshots), what a
// kill or a folder made read-only leaves and the next write sweeps away, new files
// under numbered names, and appended files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "io/png_image.h"
#include "io/safe_file.h"
#include "tests/support/process.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pds-safe-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string write(const std::string& file, const std::string& text) {
    return io::write_file_safely(file, text.data(), text.size());
  }
  // Every name in the folder: a temporary left behind shows up here.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.insert(entry.path().filename().string());
    return out;
  }

  fs::path dir_;
};

TEST_F(SafeFile, ReplacesTheFileWholeKeepingItsPermissionsAndLeavesNothingElse) {
  put(path("notes.txt"), "the old notes, longer than the new ones");
  chmod(path("notes.txt").c_str(), 0640);
  ASSERT_EQ(write(path("notes.txt"), "new"), "");
  EXPECT_EQ(read(path("notes.txt")), "new");
  struct stat st {};
  ASSERT_EQ(stat(path("notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(write(path("fresh.bin"), std::string()), "");  // an empty file is a file too
  EXPECT_TRUE(fs::is_regular_file(path("fresh.bin")));
  EXPECT_EQ(names(), (std::set<std::string>{"notes.txt", "fresh.bin"}));
}

TEST_F(SafeFile, NeverTouchesAnExistingTmpFileOrWhatATmpLinkPointsAt) {
  put(path("notes.txt.tmp"), "someone's own notes");
  put(path("victim.txt"), "precious");
  fs::create_symlink("victim.txt", path("shot.png.tmp"));
  ASSERT_EQ(write(path("notes.txt"), "written"), "");
  ASSERT_EQ(write(path("shot.png"), "picture"), "");
  EXPECT_EQ(read(path("notes.txt.tmp")), "someone's own notes");
  EXPECT_EQ(read(path("victim.txt")), "precious");
  EXPECT_TRUE(fs::is_symlink(path("shot.png.tmp")));
  EXPECT_EQ(read(path("shot.png")), "picture");
  EXPECT_EQ(names().size(), 5u);
}

TEST_F(SafeFile, RefusesATargetThatIsNotARegularFileAndLeavesItUntouched) {
  put(path("victim.txt"), "precious");
  fs::create_symlink("victim.txt", path("link"));
  fs::create_directory(path("folder"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  // A device node like /dev/null: only root may make one; elsewhere that case is left out.
  const bool have_device = mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    const char* name;
    const char* kind;
    mode_t type;
  };
  std::vector<Case> cases = {{"link", "a symbolic link", S_IFLNK}, {"folder", "a folder", S_IFDIR},
                             {"fifo", "a fifo", S_IFIFO}};
  if (have_device) cases.push_back({"null", "a device", S_IFCHR});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string e = write(path(c.name), "clobber");
    EXPECT_NE(e.find(path(c.name)), std::string::npos) << e;
    EXPECT_NE(e.find(c.kind), std::string::npos) << e;
    struct stat st {};
    ASSERT_EQ(lstat(path(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  EXPECT_EQ(read(path("victim.txt")), "precious");
  EXPECT_EQ(names().size(), 4u + have_device);
}

TEST_F(SafeFile, ReportsAFolderThatCannotBeWrittenOrAMissingOne) {
  EXPECT_NE(write(path("no/such/folder/x"), "x").find("cannot create"), std::string::npos);
  EXPECT_NE(write(path("folder/"), "x"), "");
  EXPECT_NE(write("", "x"), "");
  EXPECT_TRUE(names().empty());
}

TEST_F(SafeFile, TwoProcessesWritingOneNameAtOnceBothSucceedAndOneWins) {
  const std::string a(300000, 'a'), b(300000, 'b');
  std::vector<pid_t> writers;
  for (const std::string* text : {&a, &b}) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < 50; ++i)
        if (!write(path("shared.bin"), *text).empty()) _exit(1);
      _exit(0);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string result = read(path("shared.bin"));
  EXPECT_TRUE(result == a || result == b);
  EXPECT_EQ(names(), std::set<std::string>{"shared.bin"});
}

// A file-size limit stands in for a full disk: the write fails part way through.
TEST_F(SafeFile, AWriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
  const std::string old_text(500, 'o');
  for (bool ignore_xfsz : {false, true}) {
    SCOPED_TRACE(ignore_xfsz ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    put(path("picture.qlx"), old_text);
    const ProcessResult child = run_in_child([&] {
      if (ignore_xfsz) signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      const std::string e = write(path("picture.qlx"), std::string(100000, 'n'));
      std::printf("%s", e.c_str());
      std::fflush(stdout);
      _exit(e.empty() ? 1 : 0);
    });
    EXPECT_TRUE(child.exited() && child.exit_code() == 0) << child.status;
    EXPECT_NE(child.output.find("picture.qlx"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("left as it was"), std::string::npos) << child.output;
    EXPECT_EQ(read(path("picture.qlx")), old_text);
    EXPECT_EQ(names(), std::set<std::string>{"picture.qlx"});
  }
}

// A child that writes `file` again and again, 4 MB at a time, after `setup`; the
// signal is sent once the parent sees a temporary beside the file, while a write is
// under way. Another thread idles beside the writer, holding the termination signals
// back as the program's own threads do: the signal sent to the process waits for the
// writing thread.
ProcessResult signalled_while_writing(const fs::path& dir, const std::string& file, int sig,
                                      const std::function<void()>& setup) {
  ChildProcess child([&] {
    setup();
    const sigset_t held = io::signals_held_back();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    std::thread([] {
      for (;;) pause();
    }).detach();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    const std::string text(4 << 20, 'w');
    for (;;) {
      const std::string e = io::write_file_safely(file, text.data(), text.size());
      if (!e.empty()) {
        std::printf("%s", e.c_str());
        std::fflush(stdout);
        _exit(1);
      }
    }
  });
  for (int i = 0; i < 200000; ++i) {
    bool writing = false;
    for (const auto& entry : fs::directory_iterator(dir)) writing |= entry.path().filename().string()[0] == '.';
    if (writing) break;
  }
  kill(child.pid(), sig);
  return child.finish();
}

// Every signal whose default action ends the process, but SIGKILL and those of a
// fault in the program itself: whatever point of a write one comes at, the process
// ends by it only once the file is whole, the old one or the new, and no temporary is left.
TEST_F(SafeFile, ASignalDuringAWriteEndsTheProcessByItOnceTheFileIsWhole) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPIPE, SIGVTALRM, SIGPROF,
                  SIGIO, SIGPWR, SIGSTKFLT, SIGABRT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", round " + std::to_string(round));
      put(path("out.bin"), "old");
      const ProcessResult child = signalled_while_writing(dir_, path("out.bin"), sig, [&] { signal(sig, SIG_DFL); });
      EXPECT_TRUE(child.killed_by(sig)) << child.status << " " << child.output;
      const std::string text = read(path("out.bin"));
      EXPECT_TRUE(text == "old" || text == std::string(4 << 20, 'w')) << text.size() << " bytes";
      EXPECT_EQ(names(), std::set<std::string>{"out.bin"});
    }
  }
}

// The library installs its own SIGINT handler, which prints a report and re-raises: it
// must still run, after the file is whole.
void report_and_die(int sig) {
  const char text[] = "own handler\n";
  if (write(STDOUT_FILENO, text, sizeof text - 1) < 0) _exit(3);
  signal(sig, SIG_DFL);
  raise(sig);
}

TEST_F(SafeFile, AProgramsOwnSignalHandlerStillRunsAndAnIgnoredSignalStaysIgnored) {
  const ProcessResult handled =
      signalled_while_writing(dir_, path("out.bin"), SIGINT, [] { signal(SIGINT, report_and_die); });
  EXPECT_TRUE(handled.killed_by(SIGINT)) << handled.status;
  EXPECT_EQ(handled.output, "own handler\n");
  EXPECT_EQ(read(path("out.bin")), std::string(4 << 20, 'w'));
  EXPECT_EQ(names(), std::set<std::string>{"out.bin"});

  const ProcessResult ignored = run_in_child([&] {
    signal(SIGHUP, SIG_IGN);
    if (!write(path("out.bin"), "whole").empty()) _exit(1);
    kill(getpid(), SIGHUP);
    // Back to what it was: still ignored, SIGXFSZ at its default, no signal held back.
    struct sigaction hup {}, xfsz {};
    sigaction(SIGHUP, nullptr, &hup);
    sigaction(SIGXFSZ, nullptr, &xfsz);
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    bool none_held = true;
    for (int s = 1; s < NSIG; ++s) none_held &= !sigismember(&mask, s);
    _exit(hup.sa_handler == SIG_IGN && xfsz.sa_handler == SIG_DFL && none_held ? 0 : 3);
  });
  EXPECT_TRUE(ignored.exited() && ignored.exit_code() == 0) << ignored.status;
  EXPECT_EQ(read(path("out.bin")), "whole");
}

// A process that has gone, whose number is free now.
pid_t gone_process() {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  return gone;
}

// A name of the temporaries' pattern, or a PID that no process has, proves nothing: a
// user's own files of such names are never removed.
TEST_F(SafeFile, AUsersOwnFilesOfATemporarysNameAreLeftAlone) {
  const std::set<std::string> own = {".stale.txt.31000-0badf00d.tmp",
                                     ".shot.png." + std::to_string(gone_process()) + "-0badcafe.tmp",
                                     ".notes." + std::to_string(gone_process()) + "-xyz.tmp"};
  for (const std::string& name : own) put(path(name), "mine");
  ASSERT_EQ(write(path("other.bin"), "x"), "");
  std::set<std::string> expected = own;
  expected.insert("other.bin");
  EXPECT_EQ(names(), expected);
  for (const std::string& name : own) EXPECT_EQ(read(path(name)), "mine") << name;
}

// A writer in another PID namespace (a container sharing the folder) names its
// temporary with a PID that is nobody's here. A live writer stopped while writing has
// its temporary renamed to such a name: the next write leaves it, and the writer, put
// back and let go on, finishes its file.
TEST_F(SafeFile, ALiveWritersTemporaryOutlivesTheNextWriteWhateverPidItsNameCarries) {
  const std::string text(4 << 20, 'w');
  ChildProcess writer([&] {
    for (;;) {
      const std::string e = io::write_file_safely(path("out.bin"), text.data(), text.size());
      if (!e.empty()) {
        std::printf("%s", e.c_str());
        std::fflush(stdout);
        _exit(1);
      }
    }
  });
  std::string temporary;
  while (temporary.empty()) {
    kill(writer.pid(), SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(writer.pid(), &status, WUNTRACED), writer.pid());
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    for (const std::string& name : names())
      if (name[0] == '.') temporary = name;
    if (temporary.empty()) kill(writer.pid(), SIGCONT);
  }
  const std::string elsewhere = ".out.bin." + std::to_string(gone_process()) + temporary.substr(temporary.find('-'));
  ASSERT_EQ(rename(path(temporary).c_str(), path(elsewhere).c_str()), 0);
  ASSERT_EQ(write(path("other.bin"), "x"), "");
  EXPECT_TRUE(fs::exists(path(elsewhere))) << "a live writer's temporary was removed";
  ASSERT_EQ(rename(path(elsewhere).c_str(), path(temporary).c_str()), 0);
  kill(writer.pid(), SIGCONT);
  kill(writer.pid(), SIGTERM);  // held back until the file is whole
  const ProcessResult result = writer.finish();
  EXPECT_TRUE(result.killed_by(SIGTERM)) << result.status << " " << result.output;
  EXPECT_EQ(read(path("out.bin")), text);
  EXPECT_EQ(names(), (std::set<std::string>{"out.bin", "other.bin"}));
}

// SIGKILL cannot be held back: a writer killed while writing leaves its temporary, at
// most that one, and the next write into the folder removes it.
TEST_F(SafeFile, AKilledWriterLeavesAtMostOneTemporaryWhichTheNextWriteRemoves) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const ProcessResult child = signalled_while_writing(dir_, path("out.bin"), SIGKILL, [] {});
    EXPECT_TRUE(child.killed_by(SIGKILL)) << child.status;
    EXPECT_LE(names().size(), 2u);
    ASSERT_EQ(write(path("out.bin"), "after"), "");
    EXPECT_EQ(names(), std::set<std::string>{"out.bin"});
  }
}

// A folder made read-only while a write is under way: the rename fails and so does the
// temporary's removal, and the message says which temporary was left, and where.
TEST_F(SafeFile, AFailedRenameSaysWhatItLeftAndWhere) {
  constexpr uid_t kNobody = 65534;  // root writes in any folder: the writer is someone else
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
  }
  ChildProcess child([&] {
    if (root && setuid(kNobody) != 0) _exit(2);
    const std::string text(64 << 20, 'w');
    std::printf("%s", io::write_file_safely(path("out.bin"), text.data(), text.size()).c_str());
  });
  for (bool writing = false; !writing;)
    for (const auto& entry : fs::directory_iterator(dir_)) writing |= entry.path().filename().string()[0] == '.';
  chmod(dir_.c_str(), 0555);
  const ProcessResult result = child.finish();
  chmod(dir_.c_str(), 0755);
  ASSERT_EQ(names().size(), 1u);
  const std::string left = *names().begin();
  EXPECT_EQ(result.output, "'" + path("out.bin") + "': cannot rename into place: Permission denied; the file is left as it was; its temporary file '" +
                               left + "' is left in '" + dir_.string() + "' (Permission denied; the next write there removes it)");
  const ProcessResult next = run_in_child([&] {
    if (root && setuid(kNobody) != 0) _exit(2);
    _exit(write(path("other.bin"), "x").empty() ? 0 : 1);
  });
  EXPECT_EQ(next.exit_code(), 0);
  EXPECT_EQ(names(), std::set<std::string>{"other.bin"});
}

std::string numbered(int number) { return "pds-" + std::to_string(number) + ".png"; }

// A new file takes the first free number; its name never shows it empty or in part,
// even to a writer killed outright, and no file is ever replaced.
TEST_F(SafeFile, NewFilesTakeTheFirstFreeNameOnlyOnceWhole) {
  put(path("pds-2.png"), "someone's");
  int number = 1;
  std::string taken;
  ASSERT_EQ(io::write_new_file_safely(dir_.string(), numbered, number, "one", 3, taken), "");
  EXPECT_EQ(taken, "pds-1.png");
  ++number;
  ASSERT_EQ(io::write_new_file_safely(dir_.string(), numbered, number, "three", 5, taken), "");
  EXPECT_EQ(taken, "pds-3.png");
  EXPECT_EQ(number, 3);
  EXPECT_EQ(read(path("pds-2.png")), "someone's");

  const std::string text(4 << 20, 'w');
  ChildProcess child([&] {
    for (int n = 4;; ++n) io::write_new_file_safely(dir_.string(), numbered, n, text.data(), text.size(), taken);
  });
  while (!fs::exists(path("pds-6.png"))) std::this_thread::yield();
  kill(child.pid(), SIGKILL);
  child.finish();
  int temporaries = 0;
  for (const std::string& name : names()) {
    if (name[0] == '.') {
      ++temporaries;
    } else if (name != "pds-1.png" && name != "pds-2.png" && name != "pds-3.png") {
      EXPECT_EQ(read(path(name)).size(), text.size()) << name;
    }
  }
  EXPECT_LE(temporaries, 1);
  number = 1;
  ASSERT_EQ(io::write_new_file_safely(dir_.string(), numbered, number, "next", 4, taken), "");
  for (const std::string& name : names()) EXPECT_NE(name[0], '.') << name;
}

// An appended file is made anew, never through a link or into a fifo, and grows by
// whole appends: one that fails (the disk full) leaves none of its text.
TEST_F(SafeFile, AnAppendedFileGrowsByWholeAppendsOnly) {
  put(path("victim.txt"), "precious");
  fs::create_symlink("victim.txt", path("link"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  for (const char* refused : {"link", "fifo"}) {
    io::AppendedFile file;
    EXPECT_NE(file.open(path(refused)).find("not a regular file"), std::string::npos) << refused;
  }
  EXPECT_EQ(read(path("victim.txt")), "precious");
  put(path("log.txt"), "an older, longer text");
  const ProcessResult child = run_in_child([&] {
    io::AppendedFile file;
    if (!file.open(path("log.txt")).empty() || !file.append("first\n").empty()) _exit(1);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (file.append(std::string(10000, 'x')).empty()) _exit(2);
    if (!file.append("second\n").empty()) _exit(3);
    _exit(file.close().empty() ? 0 : 4);
  });
  EXPECT_EQ(child.exit_code(), 0);
  EXPECT_EQ(read(path("log.txt")), "first\nsecond\n");
}

// The game taking screenshot after screenshot, ended by a signal at whatever point it
// has reached: the last screenshot is a whole picture and no temporary is left.
TEST(SafeFileInTheGame, ScreenshotsCutShortBySignalsLeaveWholePicturesAndNoTemporary) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    GameProcess game("safe-shots");
    std::string script = "wait pictures 2\n";
    for (int i = 0; i < 5000; ++i) script += "screenshot shot.png\n";
    script += "key Escape\nwait pictures 1\nkey Enter\n";
    game.start(script);
    ASSERT_TRUE(game.wait_for_file("shot.png"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(game.pid(), sig);
    const ProcessResult result = game.finish();
    EXPECT_TRUE(result.killed_by(sig)) << result.status << "\n" << game.error_output();
    io::PngImage shot;
    EXPECT_EQ(io::read_png((game.dir() / "shot.png").string(), shot), "");
    std::set<std::string> names, expected{"script.txt", "stderr.txt", "shot.png"};
    for (const auto& entry : fs::directory_iterator(game.dir())) names.insert(entry.path().filename().string());
    for (const char* file : kDataFiles) expected.insert(file);
    EXPECT_EQ(names, expected);
    if (sig == SIGINT) {
      EXPECT_EQ(occurrences(result.output, "SIGINT Recieved."), 1) << result.output;
    }
  }
}

}  // namespace
