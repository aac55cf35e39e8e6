// The headless host through the machine: a script's key bytes reach the IRQ 1
// handler at the counter marks it names, screenshots show the screen through the
// DAC, and runs that outlive their script, bad scripts and the exit command end
// the process with their own status and message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "io/png_image.h"
#include "tests/support/machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::boot_headless;

// One byte as the interrupt handler read it, with the machine's counters at that moment, so tests
// can check when a key arrived as well as which one.
struct Delivery {
  uint8_t byte;
  vpc::Counters at;
};
// Global because the interrupt handler is a plain function with no way to reach the fixture. It
// outlives each test object, so it is emptied before each test and before each replay.
std::vector<Delivery> deliveries;

// Reads the byte before taking the counters, so the snapshot already includes that port access.
// The final write is the end-of-interrupt to the first interrupt controller, which would otherwise
// hold back the next key byte.
void keyboard_interrupt() {
  uint8_t b = vpc::inportb(0x60);
  deliveries.push_back({b, vpc::counters()});
  vpc::outportb(0x20, 0x20);
}

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes running side by side out of each
    // other's scripts and screenshots.
    dir_ = fs::temp_directory_path() / ("hosts_headless_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    deliveries.clear();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Boots a fresh machine on the headless host with this script, in mode 13h with
  // the keyboard handler installed; the screenshots go to the test's folder.
  void boot(const std::string& script, const std::string& screenshots = "") {
    std::ofstream(path("script.txt")) << script;
    boot_from(path("script.txt"), screenshots);
  }
  void boot_from(const std::string& script_file, const std::string& screenshots = "") {
    vpc::Settings settings;
    settings.host = "headless";
    settings.speed = vpc::Speed::unthrottled;
    boot_headless(settings, script_file, screenshots.empty() ? dir_.string() : screenshots);
    vpc::RealModeRegs regs;
    regs.ax = 0x0013;
    vpc::real_mode_int(0x10, regs);
    vpc::InterruptVector vector;
    vector.handler = keyboard_interrupt;
    vpc::allocate_iret_wrapper(vector);
    vpc::set_protected_mode_vector(9, vector);
  }

  static std::vector<uint8_t> picture(int number) {
    std::vector<uint8_t> pixels(64000);
    // Colour is row + column + 16 * number, modulo 256: pixel 321 of picture 2 is 1 + 1 + 32 = 34.
    // Neighbouring numbers give different pictures, but they repeat after 16, since 16 * 16 wraps
    // to 0.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 320 + i % 320 + number * 16);
    return pixels;
  }
  // Fills the whole mode 13h screen in one copy, which the tests count as one picture.
  static void present(const std::vector<uint8_t>& pixels) {
    vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, pixels.data(), pixels.size());
  }
  // Gives the expected screenshot by showing the pixels again and rendering them through the host.
  // It overwrites the screen and counts as a further picture, so call it only after the counters
  // of interest have been recorded.
  static std::vector<uint8_t> rendered(const std::vector<uint8_t>& pixels) {
    present(pixels);
    std::vector<uint8_t> rgb(320 * 200 * 3);
    vpc::host_render_screen(rgb.data());
    return rgb;
  }
  std::vector<uint8_t> screenshot(const std::string& name) {
    io::PngImage image;
    // An empty string means success; otherwise the comparison prints the reader's message.
    EXPECT_EQ(io::read_png(path(name), image), "");
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.channels, 3);
    return image.pixels;
  }

  fs::path dir_;
};

TEST_F(HeadlessRun, ScriptKeysArriveAtTheirPictureAndScreenshotsShowTheScreen) {
  boot("# two screenshots around a grey key\n"
       "wait pictures 1\n"
       "screenshot first.png\n"
       "key Up\n"
       "byte 1e 9E\n"
       "wait pictures 3\n"
       "screenshot fourth.png\n"
       "press RightCtrl\n");
  for (int n = 0; n < 6; ++n) {
    present(picture(n));
    vpc::idle();
  }
  // Up is a grey key, with an E0 prefix on both press and release, so it gives four bytes; the
  // byte line gives two and the RightCtrl press two more.
  ASSERT_EQ(deliveries.size(), 8u);
  const uint8_t expected[] = {0xE0, 0x48, 0xE0, 0xC8, 0x1E, 0x9E, 0xE0, 0x1D};
  for (size_t i = 0; i < deliveries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(deliveries[i].byte, expected[i]);
    EXPECT_EQ(deliveries[i].at.pictures, i < 6 ? 1u : 4u);  // after the picture the wait ended on
  }
  // Pictures are numbered from 0 but counted from 1: the wait for one picture ends on picture(0),
  // and three more end on picture(3).
  EXPECT_EQ(screenshot("first.png"), rendered(picture(0)));
  EXPECT_EQ(screenshot("fourth.png"), rendered(picture(3)));
  // Guards the two comparisons above, which would also hold if every picture rendered alike.
  EXPECT_NE(rendered(picture(0)), rendered(picture(3)));
}

TEST_F(HeadlessRun, IdleAndPortWaitsCountFromTheirOwnStart) {
  boot("wait idles 100\n"
       "byte 01\n"
       "wait ports 50\n"
       "byte 02\n");
  // Each turn makes one port access and one idle, so the first wait takes 100 turns and the second
  // about 50 more, well within 300.
  for (int i = 0; i < 300; ++i) {
    vpc::inportb(0x3DA);
    vpc::idle();
  }
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].byte, 0x01);
  EXPECT_EQ(deliveries[1].byte, 0x02);
  EXPECT_EQ(deliveries[0].at.idles, 100u);
  uint64_t ports_between = deliveries[1].at.port_accesses - deliveries[0].at.port_accesses;
  // The first handler's end-of-interrupt write and the second handler's read of its byte both fall
  // between the two snapshots.
  EXPECT_GE(ports_between, 50u);
  EXPECT_LE(ports_between, 53u);  // the handler's own two accesses and one of the loop
}

TEST_F(HeadlessRun, ReplayIsTheSameOnEveryRun) {
  std::vector<uint64_t> first;
  for (int run = 0; run < 2; ++run) {
    // Both runs happen within one test, so the set-up does not empty the list between them.
    deliveries.clear();
    boot("wait idles 37\nkey A\nwait pictures 2\nkey B\nwait ports 100\nkey Escape\n");
    for (int n = 0; n < 40; ++n) {
      present(picture(n));
      for (int i = 0; i < 7; ++i) {
        vpc::inportb(0x3DA);
        vpc::idle();
      }
    }
    std::vector<uint64_t> marks;
    // Flattens each delivery to four numbers, so one vector comparison covers the bytes and all
    // their counter marks.
    for (const Delivery& d : deliveries) marks.insert(marks.end(), {d.byte, d.at.pictures, d.at.idles, d.at.port_accesses});
    ASSERT_EQ(deliveries.size(), 6u);
    if (run == 0) first = marks;
    else EXPECT_EQ(marks, first);
  }
}

// Never returns, so it belongs only inside an exit test, where the host ends the child process.
// Each turn adds one picture and one idle, two towards the grace.
void present_forever() {
  std::vector<uint8_t> pixels(64000, 7);
  for (;;) {
    vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, pixels.data(), pixels.size());
    vpc::idle();
  }
}

TEST_F(HeadlessRun, RunThatOutlivesItsScriptEndsWithStatus124AfterTheGrace) {
  EXPECT_EXIT(
      {
        boot("grace 30\nwait pictures 5\nkey Space\n");
        present_forever();
      },
      ::testing::ExitedWithCode(124),
      "headless: the program did not end within the grace of 30 pictures \\+ idles after the script's last command "
      "\\(.*script.txt line 3\\)");
}

// The script sets no grace, so the default of 2000 applies. The pattern closes its bracket
// straight after the file name, so a line number there would fail the test.
TEST_F(HeadlessRun, ScriptWithoutCommandsIsNamedAsEmptyWhenTheRunOutlivesIt) {
  for (const char* script : {"", "# only a comment\n\n"}) {
    SCOPED_TRACE(script);
    EXPECT_EXIT(
        {
          boot(script);
          present_forever();
        },
        ::testing::ExitedWithCode(124),
        "^headless: the program did not end within the grace of 2000 pictures \\+ idles of its empty script "
        "\\([^)]*script.txt\\)\n$");
  }
}

// 70,000 of the largest moves a script line can give, one way and then the other,
// leave the pointer at the edges of the driver's ranges and its counts at their ends.
TEST_F(HeadlessRun, FloodOfLargestMouseLinesHoldsThePointerAtTheEdges) {
  // The moves one way add up to 70,000 * 32,767 = 2,293,690,000, more than a signed 32-bit integer
  // holds, so a plain running sum would overflow instead of stopping at the edge.
  std::string script;
  for (int i = 0; i < 70000; ++i) script += "mouse 32767 32767\n";
  // Holds back the second flood until the test's single idle, so the first edge can be read before
  // the pointer moves back.
  script += "wait idles 1\n";
  for (int i = 0; i < 70000; ++i) script += "mouse -32767 -32767\n";
  boot(script);
  // Function 3 gives the pointer's position and function 0Bh its motion counts, horizontal in CX
  // and vertical in DX.
  auto mouse_call = [](uint16_t function) {
    vpc::RealModeRegs regs;
    regs.ax = function;
    vpc::real_mode_int(0x33, regs);
    return regs;
  };
  vpc::RealModeRegs status = mouse_call(0x03);
  EXPECT_EQ(status.cx, 639);
  EXPECT_EQ(status.dx, 199);
  EXPECT_EQ(mouse_call(0x0B).cx, 0x7FFF);
  vpc::idle();
  status = mouse_call(0x03);
  EXPECT_EQ(status.cx, 0);
  EXPECT_EQ(status.dx, 0);
  // As a signed 16-bit count this is -32768, the lowest value, as 0x7FFF above is the highest.
  EXPECT_EQ(mouse_call(0x0B).dx, 0x8000);
}

TEST_F(HeadlessRun, GraceCountsPicturesAndIdlesTogether) {
  EXPECT_EXIT(
      {
        boot("grace 100\n");
        std::vector<uint8_t> pixels(64000, 7);
        for (int n = 0; n < 49; ++n) {
          // Each turn counts two, so 49 turns reach 98 and the next picture and idle reach 100.
          // The pattern wants the host's message straight after the 98 line, so the run must end
          // before the second print.
          present(pixels);
          vpc::idle();
        }
        std::fprintf(stderr, "still running after 98\n");
        present(pixels);
        vpc::idle();
        std::fprintf(stderr, "still running after 100\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(124), "still running after 98\nheadless: the program did not end within the grace of 100");
}

TEST_F(HeadlessRun, HostTimeLimitStopsARunThatMakesNoProgress) {
  EXPECT_EXIT(
      {
        boot("time-limit 1\nwait ms 1000000000\n");  // eleven days of the machine's time
        for (;;) vpc::idle();
      },
      ::testing::ExitedWithCode(124), "headless: the run took longer than its time limit of 1 s of host time \\(.*, at line 2\\)");
}

// A program that waits for a key makes no picture: a wait for pictures then can no longer
// be met, and the run ends at once, naming the line, not at its time limit.
TEST_F(HeadlessRun, WaitThatTheProgramCannotMeetEndsTheRunAtOnceNamingItsLine) {
  EXPECT_EXIT(
      {
        boot("wait pictures 1\nkey A\nwait pictures 5\n");
        std::vector<uint8_t> pixels(64000, 7);
        present(pixels);
        for (;;) vpc::idle();
      },
      ::testing::ExitedWithCode(124),
      "headless: .*script.txt line 3: wait pictures 5 cannot be met: the program made no picture in 60 s of the "
      "machine's own time");
}

TEST_F(HeadlessRun, ExitCommandEndsTheRunWithItsStatus) {
  // The empty pattern matches any output, so only the status is checked.
  EXPECT_EXIT(
      {
        boot("wait pictures 2\nexit 7\n");
        present_forever();
      },
      ::testing::ExitedWithCode(7), "");
}

// A script's close is the window's: a program that never asks whether it was closed is
// ended with status 0; one that asks ends itself, here with a status of its own after
// one more picture.
TEST_F(HeadlessRun, ClosingEndsAProgramThatNeverAsksAndTellsOneThatDoes) {
  EXPECT_EXIT(
      {
        boot("wait pictures 2\nclose\n");
        present_forever();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        boot("wait pictures 2\nclose\n");
        std::vector<uint8_t> pixels(64000, 7);
        while (!vpc::close_requested()) present(pixels);
        present(pixels);
        std::fprintf(stderr, "closed after %llu pictures\n", static_cast<unsigned long long>(vpc::counters().pictures));
        std::exit(5);
      },
      ::testing::ExitedWithCode(5), "closed after 3 pictures");
}

TEST_F(HeadlessRun, ProgramEndingBeforeItsScriptSaysHowFarTheScriptGot) {
  EXPECT_EXIT(
      {
        boot("key A\nwait pictures 100\nkey B\n");
        std::vector<uint8_t> pixels(64000, 7);
        for (int n = 0; n < 3; ++n) present(pixels);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "headless: the program ended before its script did: .*script.txt line 2 \\(wait pictures 100\\) had reached 3");
}

// A recording of the window made before the machine kept its time as it does now names
// no format in its first line: it is refused, never replayed wrongly; one of the
// present format is run.
TEST_F(HeadlessRun, ARecordingOfAnEarlierFormatIsRefusedWithAMessageThatNamesIt) {
  EXPECT_EXIT(boot("# PebbleDriftSaga session recorded in the window: replay with VPC_HOST=headless "
                   "VPC_SCRIPT=session.txt VPC_LOCKS=none\nwait idles 412\npress Space\n"),
              ::testing::ExitedWithCode(2),
              "headless: .*script.txt: a recording made by an earlier version of the window \\(its first line names "
              "no recording format 2\\)");
  EXPECT_EXIT(
      {
        boot("# PebbleDriftSaga session recorded in the window (recording format 2): replay with VPC_HOST=headless\n"
             "wait ns 28571429\nexit 3\n");
        present_forever();
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(HeadlessRun, BadScriptsEndTheRunWithStatus2BeforeItStarts) {
  EXPECT_EXIT(boot("key A\nkey Foo\n"), ::testing::ExitedWithCode(2), "headless: .*script.txt:2: unknown key 'Foo'");
  vpc::Settings settings;
  settings.host = "headless";
  EXPECT_EXIT(boot_headless(settings, path("missing.txt")), ::testing::ExitedWithCode(2),
              "headless: cannot read the input script .*missing.txt: No such file or directory");
  EXPECT_EXIT(boot_headless(settings, ""), ::testing::ExitedWithCode(2),
              "headless: no input script: name its file in VPC_SCRIPT");
  // Neither a directory nor an endless file is taken for a script.
  EXPECT_EXIT(boot_headless(settings, dir_.string()), ::testing::ExitedWithCode(2),
              "headless: cannot read the input script .*: Is a directory");
  EXPECT_EXIT(boot_headless(settings, "/dev/zero"), ::testing::ExitedWithCode(2),
              "headless: /dev/zero:2: the script is larger than 16 MiB");
}

// A byte-order mark before the first line is no part of it: the line is measured
// without it, the same from a file and from a pipe, in the first reading and the
// second. "exit 7" and 200,000 blanks is too long with the mark or without; "exit 7"
// padded to the longest line a script may hold runs with the mark or without.
TEST_F(HeadlessRun, AByteOrderMarkIsTakenOffBeforeTheFirstLineIsMeasured) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string too_long = "exit 7" + std::string(200000, ' ') + "junk\n";
  const std::string longest = "exit 7" + std::string(65536 - 6, ' ') + "\n";
  struct Case {
    std::string text;
    int status;
  };
  for (const bool through_a_pipe : {false, true}) {
    for (const Case& c : {Case{mark + too_long, 2}, Case{too_long, 2}, Case{mark + longest, 7}, Case{longest, 7}}) {
      SCOPED_TRACE(std::string(through_a_pipe ? "pipe, " : "file, ") + (c.text[0] == 'e' ? "no mark, " : "mark, ") +
                   std::to_string(c.text.size()) + " bytes");
      std::string name = path("script.txt");
      int fds[2] = {-1, -1};
      pid_t writer = -1;
      if (through_a_pipe) {
        ASSERT_EQ(pipe(fds), 0);
        writer = fork();
        if (writer == 0) {
          signal(SIGPIPE, SIG_IGN);
          close(fds[0]);
          for (size_t put = 0; put < c.text.size();) {
            const ssize_t n = write(fds[1], c.text.data() + put, c.text.size() - put);
            if (n <= 0) _exit(1);
            put += static_cast<size_t>(n);
          }
          _exit(0);
        }
        close(fds[1]);
        name = "/dev/fd/" + std::to_string(fds[0]);
      } else {
        std::ofstream(name, std::ios::binary) << c.text;
      }
      const std::string message = c.status == 2 ? "^headless: " + name + ":1: the line is longer than 65536 bytes\n" : "";
      EXPECT_EXIT(boot_from(name), ::testing::ExitedWithCode(c.status), message);
      if (through_a_pipe) {
        close(fds[0]);
        waitpid(writer, nullptr, 0);
      }
    }
  }
}

TEST_F(HeadlessRun, ScreenshotThatCannotBeWrittenEndsTheRunWithStatus2) {
  std::ofstream(path("file")) << "a file, where the folder would be made";
  EXPECT_EXIT(
      {
        boot("wait pictures 1\nscreenshot x.png\n", path("file/shots"));
        present_forever();
      },
      ::testing::ExitedWithCode(2), "headless: .*script.txt line 2: screenshot failed: '.*file/shots/x.png': cannot look at it: Not a directory");
}

// A screenshot replaces an earlier picture of its name, and nothing else: a file of
// another kind is named before the run starts, and one that appears during the run
// stops it there, each left as it was.
TEST_F(HeadlessRun, AScreenshotReplacesOnlyAPicture) {
  boot("wait pictures 1\nscreenshot shot.png\n");
  present(picture(0));
  const std::vector<uint8_t> first = screenshot("shot.png");
  boot("wait pictures 1\nscreenshot shot.png\n");
  present(picture(1));
  EXPECT_NE(screenshot("shot.png"), first);

  std::ofstream(path("notes.txt")) << "my notes";
  EXPECT_EXIT(boot("wait pictures 1\nscreenshot notes.txt\n"), ::testing::ExitedWithCode(2),
              "headless: .*script.txt:2: screenshot 'notes.txt': '.*/notes.txt': is not a PNG picture; it is left as it is\n");
  EXPECT_EXIT(
      {
        boot("wait pictures 1\nscreenshot later.txt\n");
        std::ofstream(path("later.txt")) << "written meanwhile";
        present_forever();
      },
      ::testing::ExitedWithCode(2), "script.txt line 2: screenshot failed: '.*/later.txt': is not a PNG picture");
  // A name is shown quoted, and what a terminal might act on as '?': every byte of the
  // message is printable.
  std::ofstream(path("\xc3\xa9t\xc3\xa9.png")) << "my notes";
  EXPECT_EXIT(boot("screenshot \xc3\xa9t\xc3\xa9.png\n"), ::testing::ExitedWithCode(2),
              "^headless: [ -~]*script.txt:1: screenshot '\\?\\?t\\?\\?.png': '[ -~]*/\\?\\?t\\?\\?.png': is not a PNG picture; "
              "it is left as it is\n");
  std::ifstream notes(path("notes.txt")), later(path("later.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "my notes");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(later), {}), "written meanwhile");
}

}  // namespace
