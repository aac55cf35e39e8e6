// The call trace and the fatal reports as a program sees them, over a script of calls that goes
// through every traced operation of the library, and the game's routines that draw through
// them. Each sound call runs at debug levels 0, 1 and 2, at the bottom of the trace and at its
// top, where the operation's entries or its validators' no longer fit; each refused argument
// runs with the default end, with an exit function that ends the program, and with one that
// returns. Every run is a child process of its own on a fresh machine, and what it printed is
// kept in trace_golden.txt beside this test: a change to the library that changes a trace line
// or a report shows here as a difference from that file.
//
// PDS_WRITE_TRACE_GOLDEN=1 writes the file anew instead, for a change meant to change a trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/szeqgrph.h"
#include "tests/support/machine.h"
#include "tests/support/process.h"
#include "zeq/zeq.h"
#include "zeq/jerror_private.h"  // the trace stack, filled to a depth before a call

namespace {

namespace fs = std::filesystem;
using namespace test_support;

// Only the parent process opens this path, to read the record or to write it. The children that
// run the calls change to a temporary folder of their own, and no call in the script touches the
// record.
const fs::path kGolden = fs::path(PDS_SOURCE_DIR) / "tests" / "zeq" / "trace_golden.txt";

// ---- The files the calls read -----------------------------------------------------------------
using Bytes = std::vector<uint8_t>;

// A sprite file: each frame w, h, its pixels, no rectangle.
Bytes sprite_file(const std::vector<std::pair<int, Bytes>>& frames) {
  // The frame count goes out in two bytes, low byte first. The two-frame file of Files comes to 16
  // bytes: 2 0, then 3 2 with the pixels 0 4 4 4 4 0 and a rectangle count of 0, then 2 1 with the
  // pixels 5 5 and another 0.
  Bytes out = {static_cast<uint8_t>(frames.size()), static_cast<uint8_t>(frames.size() >> 8)};
  for (const auto& [w, pixels] : frames) {
    out.push_back(static_cast<uint8_t>(w));
    // The height is not given but follows from the pixels: 6 pixels at width 3 make 2 rows. The
    // width must therefore not be 0, must divide the number of pixels, and must fit in a byte as
    // the height must.
    out.push_back(static_cast<uint8_t>(pixels.size() / w));
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.push_back(0);
  }
  return out;
}

// A picture 8 pixels wide: runs across row ends, literal pairs, a run that leaves the buffer.
Bytes picture_file() {
  // The signature goes out as its 12 characters with no terminating zero. With the 6 bytes of the
  // first two pairs, the 768 of the table, the 18 of the six pairs after it and the stray byte,
  // the file is 805 bytes long.
  Bytes out;
  for (char c : std::string("GRAVENIXV6.0")) out.push_back(static_cast<uint8_t>(c));
  // Packs two 12-bit numbers into three bytes, high bits first: the top 8 bits of a, then the low
  // 4 of a beside the top 4 of b, then the low 8 of b. So pair(7, 3) gives 00 70 03, and
  // pair(0x800 | 9, 10) gives 80 90 0A. Neither number may exceed 0xFFF, or its upper bits spill
  // over or are lost.
  auto pair = [&out](int a, int b) {
    out.push_back(static_cast<uint8_t>(a >> 4));
    out.push_back(static_cast<uint8_t>((a & 15) << 4 | b >> 8));
    out.push_back(static_cast<uint8_t>(b));
  };
  pair(7, 3);
  pair(0, 0);
  // 256 triples, 768 bytes. The three bytes of a triple follow different rules (triple 10 is 10,
  // 245, 5), so triples read out of step or in another order would show as other values.
  for (int i = 0; i < 256; ++i) out.insert(out.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  // In a run the first number is the pixel value and the second the count. The 3 pixels here and
  // the 2 literal ones after them leave the position at 5 in a row of 8, so the run of 12 that
  // follows goes over two row ends, at 8 and at 16.
  pair(5, 3);              // a run of 3
  pair(0x800 | 9, 10);     // two literal pixels
  pair(6, 12);             // a run across a row end
  pair(0x800 | 1, 2);
  pair(7, 0);              // a run of none
  pair(8, 200);            // a run down past the buffer
  out.push_back(1);        // a stray byte
  return out;
}

// The input files lie in one temporary folder and are known by their bare names. Each child
// changes to that folder before its call, so a message that quotes a name holds no part of the
// folder's random name and reads the same in each run of the test.
struct Files {
  fs::path dir;
  std::string palette, sprites, too_many, picture, not_picture, missing, unwritable;
  Files() {
    // mkdtemp replaces the six X's in place, so it needs a string of its own to write in; the
    // folder's final name is then read back from the same string.
    std::string pattern = (fs::temp_directory_path() / "pds-trace-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    // Writes one file and gives back its bare name, not its path. The stream is a temporary that
    // closes at the end of its statement, so the file is complete before the name is returned.
    auto write = [this](const char* name, const Bytes& bytes) {
      std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return std::string(name);
    };
    Bytes pal(768);
    // The cast keeps the low 8 bits, so the values go round: byte 36 is 252, and byte 37 is 259 -
    // 256 = 3.
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
    palette = write("pal.qlx", pal);
    sprites = write("two.qlx", sprite_file({{3, {0, 4, 4, 4, 4, 0}}, {2, {5, 5}}}));
    // Nine frames of one pixel each, one more than the 8 that the sprite system of make_world has
    // room for.
    std::vector<std::pair<int, Bytes>> nine(9, {1, {1}});
    too_many = write("nine.qlx", sprite_file(nine));
    picture = write("pic.qlx", picture_file());
    not_picture = write("not.qlx", Bytes(40, 'x'));
    // No file of this name is written, so opening it to read fails. The next name lies in a folder
    // that is never made, so opening that one to write fails too.
    missing = "missing.qlx";
    unwritable = "no-such-dir/out.qlx";
  }
  // A call that ends through the default exit runs this too, in its child: only the test removes them.
  ~Files() {
    // A child has a copy of this object and with it the parent's process id in owner, while
    // getpid() gives the child's own. The two are equal only in the process that made the folder;
    // without the test the first child to end through exit would take the files from the calls
    // still to run.
    if (getpid() == owner) fs::remove_all(dir);
  }
  // Set before the constructor's body runs, although it is declared last. It must be stored when
  // the object is made, since asking later, in a child, would give the child's id.
  const pid_t owner = getpid();
};

// Made on the first call and kept until the process ends. That first call must come in the parent,
// as record() sees to: made in a child, the folder would belong to that child, and each child
// would make another.
const Files& files() {
  static const Files f;
  return f;
}

// ---- The world each call runs in, made at level 0 on a fresh machine ------------------------------
struct World {
  // The target of most drawing calls. It is clear when a call starts, so what a call draws or
  // saves does not depend on how the sprites were made.
  buffer_rec* buff;      // 32 x 24
  buffer_rec* other;     // 32 x 24
  buffer_rec* screen;    // 320 x 200
  buffer_rec* screen2;   // 320 x 200
  // Copies of the record of buff with one pointer taken out of each, for the two ways a buffer can
  // be refused besides being null. The pointer that remains is the one buff itself holds.
  buffer_rec no_pixels, no_rows;
  uint8_t* pal;
  uint8_t pal2[768];
  uint8_t remap[256];
  // The first image has all its parts. The others each lack one or carry a bad one, so that each
  // test of zeq_check_image can be reached with the other parts sound.
  image img, img_no_data, img_no_palette, img_no_buffer, img_bad_buffer;
  // Of the 8 frames only 0 to 2 are defined, so frame 3 is the first one refused. Sprites 0 and 2
  // are on and sprite 1 is off, which lets the script turn on one that is on and turn off one that
  // is off.
  sprite_system* sys;        // 3 sprites, 8 frames
  // With no sprite off and no frame slot left, the searches for a free sprite and for a free frame
  // both have nothing to find.
  sprite_system* all_on;     // 2 sprites, both on; 1 frame, the table full
  sprite_system* broken;     // sprite 0 shows frame 1, counted but without a record
  int32_t list[3];
  uint8_t pixels[64];
  // Holds the bytes 1 2 3 4 and stands at the first of them. Each call has a world of its own, so
  // no read starts where another left off.
  FILE* scratch;  // a stream to write to and read from
};

// Runs in the child after the screen is set up, but for the EARLY calls without it. What is added
// here must therefore work with no screen, and must come before the exit function, the filled
// trace and the debug level that run_call sets afterwards.
World make_world() {
  World w{};
  w.buff = buff_init(32, 24);
  w.other = buff_init(32, 24);
  w.screen = buff_init(320, 200);
  w.screen2 = buff_init(320, 200);
  // The values 0, 1, 2 in turn, so that one pixel in three is 0 and copies that treat 0 apart have
  // both kinds to meet. The script's buff_get_point at (4, 0) reads 4 % 3 = 1.
  for (int i = 0; i < 32 * 24; ++i) w.other->buffer[i] = static_cast<uint8_t>(i % 3);
  // A copy of the record only, not of the pixels. It must be taken after buff is made and before
  // its pointer is cleared in the copy.
  w.no_pixels = *w.buff;
  w.no_pixels.buffer = nullptr;
  w.no_rows = *w.buff;
  w.no_rows.offset = nullptr;
  w.pal = pal_init();
  // Both tables go round after 256 bytes, one rising and one falling, so they differ and a fade or
  // a remap between them has work to do. The bytes 9, 10, 11 stand together in the first, as the
  // fourth triple, and are what the script asks pal_closest_color_rgb for.
  for (int i = 0; i < 768; ++i) w.pal[i] = static_cast<uint8_t>(i), w.pal2[i] = static_cast<uint8_t>(255 - i);
  for (int i = 0; i < 256; ++i) w.remap[i] = static_cast<uint8_t>(255 - i);
  w.img = {32, 24, w.pixels, w.pal, w.other};
  w.img_no_data = {32, 24, nullptr, w.pal, w.other};
  w.img_no_palette = {32, 24, w.pixels, nullptr, w.other};
  w.img_no_buffer = {32, 24, w.pixels, w.pal, nullptr};
  w.img_bad_buffer = {32, 24, w.pixels, w.pal, &w.no_rows};

  // The frames must be defined before sprites are pointed at them below, because
  // sprite_set_an_frame refuses a frame that is not loaded.
  w.sys = sprite_init(3, 8);
  // The name has no folder, so this relies on run_call having changed to the folder of the files
  // first.
  sprite_load(files().sprites.c_str(), w.sys);  // frames 0 (3 x 2) and 1 (2 x 1)
  // A passing pattern in buff for frame 2 to be cut from: 0 at each fifth pixel, 9 elsewhere. As a
  // row is 32 long the zeros shift from row to row: they stand at columns 0, 5, 10, 15 in row 0
  // and at 3, 8, 13, 18 in row 1 of the frame.
  for (int i = 0; i < 32 * 24; ++i) w.buff->buffer[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : 9);
  // The corners are both included, so 0 to 19 by 0 to 1 makes the 20 x 2 frame.
  sprite_build_from_buff(w.sys, 2, w.buff, 0, 0, 19, 1);  // frame 2, 20 x 2
  sprite_add_rect(w.sys, 0, 0, 0, 3, 2);
  sprite_add_rect(w.sys, 1, 0, 0, 2, 1);
  // Takes the pattern away again once the frame is built; otherwise the calls would start on a
  // buffer that is already drawn on.
  buff_clear(w.buff);
  w.list[0] = 0, w.list[1] = 1, w.list[2] = 2;
  sprite_set_xy(w.sys, 0, 3, 3);
  sprite_turn_on(w.sys, 0);
  sprite_set_xy(w.sys, 1, 4, 4);
  sprite_set_an_frame(w.sys, 1, 1);
  // The frame is 20 wide, so it covers columns 20 to 39, of which 20 to 31 lie in the buffer. Its
  // two rows, 22 and 23, are the buffer's last.
  sprite_set_xy(w.sys, 2, 20, 22);  // cut at the right and bottom edges
  sprite_set_an_frame(w.sys, 2, 2);
  sprite_set_anim_info(w.sys, 2, 1, 3, w.list);
  sprite_set_move_info(w.sys, 2, 2, 1, -1);
  sprite_turn_on(w.sys, 2);

  // One frame slot, filled at once by a 2 x 2 piece of other, and both sprites turned on.
  w.all_on = sprite_init(2, 1);
  sprite_build_from_buff(w.all_on, 0, w.other, 0, 0, 1, 1);
  sprite_turn_on(w.all_on, 0);
  sprite_turn_on(w.all_on, 1);

  // Two frame slots, of which only the first is filled.
  w.broken = sprite_init(1, 2);
  sprite_build_from_buff(w.broken, 0, w.other, 0, 0, 1, 1);
  // The count is raised by hand because no call would leave it so. A test against the count alone
  // lets frame 1 pass, and only a test of the record itself can refuse it.
  w.broken->number_loaded = 2;  // frame 1 counted, never defined
  // Written straight into the sprite: sprite_set_an_frame refuses this frame, as the script of
  // refusals shows.
  w.broken->sprites[0]->frame = 1;
  // The sprite must be on for the operations that go over all sprites to come to its frame.
  sprite_turn_on(w.broken, 0);

  for (int i = 0; i < 64; ++i) w.pixels[i] = static_cast<uint8_t>(i);
  // A file without a name that goes when it is closed, so the calls that write to it leave nothing
  // in the folder.
  w.scratch = std::tmpfile();
  const uint8_t some[4] = {1, 2, 3, 4};
  std::fwrite(some, 1, 4, w.scratch);
  // Back to the first byte for the read calls. C also asks for a repositioning like this between
  // writing to a stream and reading from it.
  std::rewind(w.scratch);
  return w;
}

// ---- The script ---------------------------------------------------------------------------------
struct Call {
  // The call as it is written in the script. It heads each section of the record, so changing a
  // call's text changes the record even when its output stays the same.
  std::string name;
  // Gets the world by reference and captures nothing: what a call needs comes from the world, from
  // files() or from its own statements.
  std::function<void(World&)> run;
  // Makes run_call leave out screen_set_video_mode, which is how the refusals of an unprepared
  // screen are reached.
  bool before_setup = false;  // made before the screen is set up
  // Calls that once read on past their refusal under an exit function that returns: that run
  // stays out of the record, which holds what it held before operations stopped at once.
  // guard_test.cpp runs each such refusal under an exit function that returns.
  bool reads_on = false;
};

// The three macros turn their argument into both the name and the body, so the two cannot drift
// apart. The variable argument list lets a body hold commas and several statements, and # keeps
// the spelling as written, with each stretch of white space, line breaks included, made one space.
// The cast to void keeps bodies that do not use the world free of warnings.
#define CALL(...) Call{#__VA_ARGS__, [](World& w) { (void)w; __VA_ARGS__; }}
#define EARLY(...) Call{"(before set-up) " #__VA_ARGS__, [](World& w) { (void)w; __VA_ARGS__; }, true}
#define READS_ON(...) Call{#__VA_ARGS__, [](World& w) { (void)w; __VA_ARGS__; }, false, true}

// Every traced operation with sound arguments.
std::vector<Call> sound_calls() {
  // The record follows the order of this list, but no call depends on another, so a new one may
  // stand anywhere. Calls that give a result are wrapped in printf to put the value on record
  // beside the trace. Drawing calls come in several positions against the 32 x 24 buffer: the 32 x
  // 24 blit at (-4, 20) is cut at the left and at the bottom, and the one at (40, 0) lies wholly
  // outside.
  return {
      // Video modes, the screen and its pages.
      CALL(screen_set_video_mode()),
      CALL(screen_restore_video_mode()),
      CALL(screen_blit_fs_buffer(w.screen)),
      CALL(screen_blit_buff_toNC(10, 10, w.other, 0, 0, 7, 5)),
      CALL(screen_blit_buff_to(-3, -2, w.other, 0, 0, 31, 23)),
      CALL(screen_blit_buff_to(400, 10, w.other, 0, 0, 31, 23)),
      CALL(screen_fill(5)),
      CALL(screen_clear()),
      CALL(screen_wait_vsync()),
      CALL(std::printf("page %d\n", screen_get_page())),
      CALL(screen_show_page(1)),
      CALL(screen_set_page(1)),
      CALL(std::printf("%p\n", static_cast<void*>(screen_buff_init()))),
      // Image buffers.
      CALL(noscreen_buff_init(4, 3)),
      CALL(buff_init(4, 3)),
      CALL(buff_free(buff_init(4, 3))),
      CALL(screen_buff_free(w.buff)),
      CALL(buff_fill(w.buff, 7)),
      CALL(buff_set_clip_region(w.buff, 2, 2, 9, 9); buff_fill(w.buff, 7)),
      CALL(buff_fillNC(w.buff, 7)),
      CALL(buff_clear(w.buff)),
      CALL(buff_clearNC(w.buff)),
      CALL(buff_remap_colors(w.buff, w.remap)),
      CALL(buff_set_clip_region(w.buff, 40, -4, 3, 9)),
      CALL(buff_reset_clip_region(w.buff)),
      // Points, lines and rectangles.
      CALL(buff_draw_point(w.buff, 3, 4, 9)),
      CALL(buff_draw_point(w.buff, 32, 4, 9)),
      CALL(buff_draw_pointNC(w.buff, 3, 4, 9)),
      CALL(std::printf("%d\n", buff_get_point(w.other, 4, 0))),
      CALL(std::printf("%d\n", buff_get_point(w.other, -1, 0))),
      CALL(std::printf("%d\n", buff_get_pointNC(w.other, 4, 0))),
      CALL(buff_draw_line(w.buff, 1, 2, 20, 9, 4)),
      CALL(buff_draw_line(w.buff, -10, 30, 40, -5, 4)),
      CALL(buff_draw_line(w.buff, -10, -10, -1, 5, 4)),
      CALL(buff_draw_lineNC(w.buff, 0, 0, 31, 23, 4)),
      CALL(buff_draw_h_line(w.buff, 1, 2, 20, 4)),
      CALL(buff_draw_h_line(w.buff, 40, 2, -20, 4)),
      CALL(buff_draw_h_line(w.buff, 1, 30, 20, 4)),
      CALL(buff_draw_h_lineNC(w.buff, 20, 2, 1, 4)),
      CALL(buff_draw_v_line(w.buff, 1, 2, 20, 4)),
      CALL(buff_draw_v_line(w.buff, 40, 2, 20, 4)),
      CALL(buff_draw_v_lineNC(w.buff, 1, 20, 2, 4)),
      CALL(buff_draw_rect(w.buff, 1, 2, 20, 9, 4)),
      CALL(buff_draw_rect(w.buff, -5, -5, 50, 50, 4)),
      CALL(buff_draw_rect(w.buff, 40, 2, 50, 9, 4)),
      CALL(buff_draw_rectNC(w.buff, 20, 9, 1, 2, 4)),
      // Blits and stencils.
      CALL(buff_blit_buff_to(w.buff, 2, 3, w.other, 0, 0, 9, 9)),
      CALL(buff_blit_buff_to(w.buff, -4, 20, w.other, 0, 0, 31, 23)),
      CALL(buff_blit_buff_to(w.buff, 40, 0, w.other, 0, 0, 9, 9)),
      CALL(buff_blit_buff_toNC(w.buff, 2, 3, w.other, 0, 0, 9, 9)),
      CALL(buff_stencil_buff_to(w.buff, 2, 3, w.other, 0, 0, 9, 9)),
      CALL(buff_stencil_buff_toNC(w.buff, 2, 3, w.other, 0, 0, 9, 9)),
      CALL(buff_blit_img_to(w.buff, 2, 3, &w.img, 0, 0, 9, 9)),
      CALL(buff_blit_img_toNC(w.buff, 2, 3, &w.img, 0, 0, 9, 9)),
      // Palettes and fades.
      CALL(pal_init()),
      CALL(pal_get_default()),
      CALL(pal_copy(w.pal, w.pal2)),
      CALL(pal_load(files().palette.c_str())),
      CALL(pal_load(files().missing.c_str())),
      CALL(FILE* fp = std::fopen(files().palette.c_str(), "rb"); pal_load_fp(fp); std::fclose(fp)),
      CALL(FILE* fp = std::fopen(files().sprites.c_str(), "rb"); pal_load_fp(fp); std::fclose(fp)),
      CALL(screen_put_pal(3, 255, 128, 7)),
      CALL(screen_block_set_pal(w.pal)),
      CALL(screen_blank_pal()),
      CALL(screen_fade_in_pal(w.pal, 0)),
      CALL(screen_fade_to_pal(w.pal, w.pal2, 0)),
      CALL(screen_fade_out_pal(w.pal, 0)),
      CALL(pal_to_grey(w.pal)),
      CALL(pal_to_red(w.pal)),
      CALL(pal_to_green(w.pal)),
      CALL(pal_to_blue(w.pal)),
      CALL(std::printf("%d\n", pal_closest_color_rgb(w.pal, 9, 10, 11))),
      CALL(pal_create_remap_index(w.pal, w.pal2)),
      // The clock and the elementary values.
      CALL(uclock_init()),
      CALL(uclock_read()),
      CALL(uint8_t v; jio_read_elementary_type(w.scratch, &v, 1); std::printf("%d\n", v)),
      CALL(uint16_t v; jio_read_elementary_type(w.scratch, &v, 2); std::printf("%d\n", v)),
      CALL(uint32_t v; jio_read_elementary_type(w.scratch, &v, 4); std::printf("%u\n", v)),
      CALL(uint32_t v = 0x01020304; jio_write_elementary_type(w.scratch, &v, 4)),
      CALL(uint16_t v = 9; jio_write_elementary_type(w.scratch, &v, 2)),
      // The mouse, untraced, over traced drawing.
      CALL(std::printf("%d\n", mouse_present()); mouse_show_pointer(); mouse_set_status(100, 50); int x, y, b;
           mouse_get_status(&x, &y, &b); std::printf("%d %d %d\n", x, y, b); mouse_hide_pointer(); mouse_closedown()),
      // The runtime.
      CALL(zeq_set_exit_function(nullptr)),
      CALL(zeq_check_buffer(w.buff)),
      CALL(zeq_check_image(&w.img)),
      CALL(zeq_check_sprite_system(w.sys)),
      CALL(zeq_check_sprite(w.sys, 2)),
      CALL(zeq_check_frame(w.sys, 2)),
      CALL(zeq_check_palette(w.pal)),
      CALL(std::printf("%s %s %g\n", zeq_msg(3), zeq_return_version_string(), zeq_return_version_number())),
      // Sprite systems.
      CALL(sprite_free(sprite_init(2, 3))),
      CALL(sprite_init(0, 3)),
      CALL(sprite_free(w.sys)),
      CALL(sprite_free(nullptr)),
      CALL(sprite_optimise_mem(w.sys)),
      CALL(sprite_kill_buffers(w.sys)),
      CALL(sprite_turn_on(w.sys, 1)),
      CALL(sprite_turn_on(w.sys, 0)),
      CALL(sprite_turn_off(w.sys, 2)),
      CALL(sprite_turn_off(w.sys, 1)),
      CALL(sprite_set_xy(w.sys, 1, -5, 7)),
      CALL(sprite_set_an_frame(w.sys, 1, 2)),
      CALL(sprite_set_mode(w.sys, 1, 1)),
      CALL(sprite_set_move_info(w.sys, 1, 3, 2, -1)),
      CALL(sprite_set_anim_info(w.sys, 1, 2, 3, w.list)),
      CALL(sprite_update_anim_and_move(w.sys, 2)),
      CALL(sprite_update_anim_and_move(w.sys, 1)),
      CALL(sprite_update_all_anim_and_move(w.sys)),
      CALL(sprite_do_all_anim_and_move_n_times(w.sys, 3)),
      CALL(std::printf("%d\n", sprite_find_first_free(w.sys))),
      CALL(std::printf("%d\n", sprite_find_first_frame(w.sys))),
      CALL(sprite_build_from_buff(w.sys, 3, w.other, 2, 2, 5, 4)),
      CALL(sprite_build_from_buff(w.sys, 0, w.other, 5, 4, 2, 2)),
      CALL(sprite_add_rect(w.sys, 2, 1, 1, 4, 4)),
      CALL(std::printf("%d\n", sprite_do_intersect(w.sys, 0, 2))),
      CALL(std::printf("%d\n", sprites_do_intersect(w.sys, 0, w.all_on, 1))),
      // Sprite rendering.
      CALL(buff_save_sprite(w.sys, 0, w.buff)),
      CALL(buff_save_sprite(w.sys, 2, w.buff)),
      CALL(buff_save_spriteNC(w.sys, 0, w.buff)),
      CALL(buff_draw_sprite(w.sys, 0, w.buff)),
      CALL(buff_draw_sprite(w.sys, 2, w.buff)),
      CALL(sprite_set_xy(w.sys, 2, 40, 0); buff_draw_sprite(w.sys, 2, w.buff)),
      CALL(buff_draw_spriteNC(w.sys, 1, w.buff)),
      CALL(buff_rest_sprite(w.sys, 0, w.buff)),
      CALL(buff_rest_sprite(w.sys, 2, w.buff)),
      CALL(buff_rest_spriteNC(w.sys, 0, w.buff)),
      CALL(buff_save_all_sprites(w.sys, w.buff)),
      CALL(buff_draw_all_sprites(w.sys, w.buff)),
      CALL(buff_rest_all_sprites(w.sys, w.buff)),
      CALL(buff_stencil_sprite(w.sys, 2, w.buff, -3, 5)),
      CALL(buff_stencil_spriteNC(w.sys, 0, w.buff, 3, 5)),
      CALL(buff_stamp_sprite(w.sys, 2, w.buff, 20, -1)),
      CALL(buff_stamp_sprite(w.sys, 2, w.buff, -30, 5)),
      CALL(buff_stamp_spriteNC(w.sys, 0, w.buff, 3, 5)),
      // The sprite file.
      CALL(std::printf("%d\n", sprite_load(files().sprites.c_str(), w.sys))),
      CALL(std::printf("%d\n", sprite_load(files().missing.c_str(), w.sys))),
      CALL(std::printf("%d\n", sprite_load(files().too_many.c_str(), w.sys))),
      CALL(FILE* fp = std::fopen(files().sprites.c_str(), "rb"); std::printf("%d\n", sprite_load_fp(fp, w.sys));
           std::fclose(fp)),
      CALL(std::printf("%d\n", sprite_save("saved.qlx", w.sys))),
      CALL(std::printf("%d\n", sprite_save(files().unwritable.c_str(), w.sys))),
      CALL(std::printf("%d\n", sprite_save_fp(w.scratch, w.sys))),
      CALL(sprite_data_rec f{}; f.width = 17; f.height = 2; f.data = w.pixels; generate_rle(w.sys, &f);
           std::free(f.pattern)),
      // The game's routines that draw through the library.
      CALL(std::printf("%d\n", LoadPicSuperPacked(2, 1, 1, 1, files().picture.c_str(), w.buff, w.pal2))),
      CALL(std::printf("%d\n", LoadPicSuperPacked(0, 0, 0, 1, files().not_picture.c_str(), w.buff, w.pal2))),
      CALL(std::printf("%d\n", LoadPicSuperPacked(0, 0, 0, 1, files().missing.c_str(), w.buff, w.pal2))),
      CALL(flip320(w.screen, w.screen2)),
      CALL(outtextxy("A", 1, 1, 4, 5, 1, w.buff)),
      CALL(outtextxy("A", 1, 1, 4, 5, 0, w.buff)),
      CALL(box(1, 1, 9, 7, 3, w.buff)),
      CALL(coolbox(0, 0, 20, 12, 1, w.buff)),
  };
}

// Every refusal: each validator's failing tests under the operations that run it, and each
// operation's own.
std::vector<Call> failing_calls() {
  // Most calls have a single wrong argument, so the report shows which test refused it. Those with
  // two, such as the blit from no_rows to no_pixels, put on record which test comes first. Indices
  // are taken just past the ends: sprites 3 and -1 of a system of 3, frames 3 and -1 where 0 to 2
  // are loaded. The loop of 256 rectangles adds to the one make_world gave sprite 1.
  return {
      // Before the screen is set up.
      EARLY(screen_blit_fs_buffer(w.screen)),
      EARLY(screen_blit_buff_toNC(0, 0, w.other, 0, 0, 1, 1)),
      EARLY(screen_blit_buff_to(0, 0, w.other, 0, 0, 1, 1)),
      EARLY(screen_fill(1)),
      EARLY(screen_clear()),
      EARLY(screen_wait_vsync()),
      EARLY(screen_put_pal(1, 2, 3, 4)),
      EARLY(screen_block_set_pal(w.pal)),
      EARLY(screen_fade_in_pal(w.pal, 0)),
      EARLY(uclock_init()),
      EARLY(uclock_read()),
      // The screen.
      CALL(screen_blit_fs_buffer(nullptr)),
      CALL(screen_blit_fs_buffer(&w.no_pixels)),
      CALL(screen_blit_fs_buffer(w.buff)),
      CALL(screen_blit_buff_toNC(0, 0, &w.no_rows, 0, 0, 1, 1)),
      CALL(screen_blit_buff_to(0, 0, nullptr, 0, 0, 1, 1)),
      // Image buffers.
      CALL(noscreen_buff_init(0, 3)),
      CALL(buff_init(3, -1)),
      CALL(buff_free(nullptr)),
      READS_ON(buff_free(&w.no_pixels)),
      READS_ON(screen_buff_free(&w.no_rows)),
      CALL(buff_fill(nullptr, 1)),
      CALL(buff_fill(&w.no_rows, 1)),
      CALL(buff_fillNC(&w.no_pixels, 1)),
      CALL(buff_clear(nullptr)),
      CALL(buff_clearNC(&w.no_rows)),
      CALL(buff_remap_colors(w.buff, nullptr)),
      CALL(buff_remap_colors(&w.no_pixels, w.remap)),
      CALL(buff_set_clip_region(nullptr, 0, 0, 1, 1)),
      CALL(buff_reset_clip_region(nullptr)),
      CALL(buff_reset_clip_region(&w.no_rows)),
      // Points, lines and rectangles.
      CALL(buff_draw_point(nullptr, 0, 0, 1)),
      CALL(buff_draw_point(&w.no_pixels, 0, 0, 1)),
      CALL(buff_draw_point(&w.no_rows, 0, 0, 1)),
      CALL(buff_draw_line(nullptr, 0, 0, 5, 5, 1)),
      CALL(buff_draw_line(&w.no_rows, 0, 0, 5, 5, 1)),
      CALL(buff_draw_lineNC(&w.no_pixels, 0, 0, 5, 5, 1)),
      CALL(buff_draw_h_line(nullptr, 0, 0, 5, 1)),
      CALL(buff_draw_h_line(&w.no_pixels, 0, 0, 5, 1)),
      CALL(buff_draw_h_line(&w.no_rows, 0, 0, 5, 1)),
      CALL(buff_draw_h_lineNC(&w.no_rows, 0, 0, 5, 1)),
      CALL(buff_draw_v_line(&w.no_pixels, 0, 0, 5, 1)),
      CALL(buff_draw_v_lineNC(nullptr, 0, 0, 5, 1)),
      CALL(buff_draw_rect(&w.no_rows, 0, 0, 5, 5, 1)),
      CALL(buff_draw_rectNC(&w.no_pixels, 0, 0, 5, 5, 1)),
      // Blits and stencils.
      CALL(buff_blit_buff_to(w.buff, 0, 0, nullptr, 0, 0, 5, 5)),
      CALL(buff_blit_buff_to(&w.no_rows, 0, 0, w.other, 0, 0, 5, 5)),
      CALL(buff_blit_buff_toNC(&w.no_pixels, 0, 0, &w.no_rows, 0, 0, 5, 5)),
      CALL(buff_stencil_buff_to(nullptr, 0, 0, w.other, 0, 0, 5, 5)),
      CALL(buff_stencil_buff_toNC(w.buff, 0, 0, &w.no_pixels, 0, 0, 5, 5)),
      CALL(buff_blit_img_to(nullptr, 0, 0, &w.img, 0, 0, 5, 5)),
      CALL(buff_blit_img_to(w.buff, 0, 0, nullptr, 0, 0, 5, 5)),
      CALL(buff_blit_img_to(w.buff, 0, 0, &w.img_no_data, 0, 0, 5, 5)),
      CALL(buff_blit_img_to(w.buff, 0, 0, &w.img_no_palette, 0, 0, 5, 5)),
      CALL(buff_blit_img_toNC(w.buff, 0, 0, &w.img_no_buffer, 0, 0, 5, 5)),
      CALL(buff_blit_img_toNC(w.buff, 0, 0, &w.img_bad_buffer, 0, 0, 5, 5)),
      // Palettes.
      CALL(pal_copy(nullptr, w.pal2)),
      CALL(pal_copy(w.pal, nullptr)),
      CALL(pal_load(nullptr)),
      CALL(pal_load_fp(nullptr)),
      CALL(screen_block_set_pal(nullptr)),
      CALL(screen_fade_in_pal(nullptr, 0)),
      CALL(screen_fade_to_pal(w.pal, nullptr, 0)),
      CALL(screen_fade_out_pal(nullptr, 0)),
      CALL(pal_to_grey(nullptr)),
      CALL(pal_to_red(nullptr)),
      CALL(pal_to_green(nullptr)),
      CALL(pal_to_blue(nullptr)),
      CALL(pal_closest_color_rgb(nullptr, 1, 2, 3)),
      // The elementary values.
      CALL(uint8_t v; jio_read_elementary_type(nullptr, &v, 1)),
      CALL(jio_read_elementary_type(w.scratch, nullptr, 1)),
      CALL(uint8_t v[4]; jio_read_elementary_type(w.scratch, v, 3)),
      CALL(uint8_t v = 1; jio_write_elementary_type(nullptr, &v, 1)),
      CALL(uint8_t v[4] = {}; jio_write_elementary_type(w.scratch, v, 8)),
      // The validators themselves.
      CALL(zeq_check_buffer(nullptr)),
      CALL(zeq_check_buffer(&w.no_pixels)),
      CALL(zeq_check_buffer(&w.no_rows)),
      CALL(zeq_check_image(nullptr)),
      CALL(zeq_check_image(&w.img_no_data)),
      CALL(zeq_check_image(&w.img_no_palette)),
      CALL(zeq_check_image(&w.img_no_buffer)),
      CALL(zeq_check_image(&w.img_bad_buffer)),
      CALL(zeq_check_sprite_system(nullptr)),
      CALL(zeq_check_sprite(w.sys, 3)),
      CALL(zeq_check_sprite(w.sys, -1)),
      CALL(zeq_check_frame(w.sys, 3)),
      CALL(zeq_check_frame(w.sys, -1)),
      CALL(zeq_check_frame(w.broken, 1)),
      CALL(zeq_check_palette(nullptr)),
      // Sprite systems.
      CALL(sprite_init(0, 0)),
      CALL(sprite_init(-1, 5)),
      CALL(sprite_optimise_mem(nullptr)),
      CALL(sprite_kill_buffers(nullptr)),
      READS_ON(sprite_turn_on(nullptr, 0)),
      READS_ON(sprite_turn_on(w.sys, 3)),
      READS_ON(sprite_turn_off(w.sys, -1)),
      READS_ON(sprite_set_xy(nullptr, 0, 1, 1)),
      READS_ON(sprite_set_xy(w.sys, 3, 1, 1)),
      READS_ON(sprite_set_xy(w.sys, -1, 1, 1)),
      CALL(sprite_set_an_frame(w.sys, 0, 3)),
      READS_ON(sprite_set_an_frame(w.sys, 5, 0)),
      CALL(sprite_set_an_frame(w.broken, 0, 1)),
      CALL(sprite_set_mode(w.sys, 0, 2)),
      READS_ON(sprite_set_mode(w.sys, 3, 0)),
      READS_ON(sprite_set_move_info(nullptr, 0, 1, 1, 1)),
      CALL(sprite_set_anim_info(w.sys, 0, 5, 0, w.list)),
      CALL(sprite_set_anim_info(w.sys, 0, 5, 2, nullptr)),
      CALL(sprite_set_anim_info(nullptr, 0, 0, 0, nullptr)),
      READS_ON(sprite_set_anim_info(w.sys, 3, 0, 0, nullptr)),
      READS_ON(sprite_update_anim_and_move(nullptr, 0)),
      READS_ON(sprite_update_anim_and_move(w.sys, 3)),
      READS_ON(sprite_update_all_anim_and_move(nullptr)),
      READS_ON(sprite_do_all_anim_and_move_n_times(nullptr, 2)),
      READS_ON(sprite_find_first_free(nullptr)),
      CALL(sprite_find_first_free(w.all_on)),
      CALL(sprite_find_first_frame(w.all_on)),
      READS_ON(sprite_build_from_buff(nullptr, 0, w.other, 0, 0, 1, 1)),
      READS_ON(sprite_build_from_buff(w.sys, 0, nullptr, 0, 0, 1, 1)),
      CALL(sprite_build_from_buff(w.sys, 5, w.other, 0, 0, 1, 1)),
      CALL(sprite_build_from_buff(w.sys, -1, w.other, 0, 0, 1, 1)),
      READS_ON(sprite_add_rect(w.sys, 4, 0, 0, 1, 1)),
      CALL(for (int i = 0; i < 256; ++i) sprite_add_rect(w.sys, 1, 0, 0, 1, 1)),
      READS_ON(sprite_do_intersect(nullptr, 0, 1)),
      READS_ON(sprite_do_intersect(w.sys, 0, 3)),
      READS_ON(sprites_do_intersect(w.sys, 0, nullptr, 1)),
      READS_ON(sprites_do_intersect(w.sys, 0, w.all_on, 2)),
      // Sprite rendering.
      READS_ON(buff_draw_sprite(w.sys, 0, nullptr)),
      CALL(buff_draw_sprite(w.sys, 0, &w.no_pixels)),
      READS_ON(buff_draw_sprite(nullptr, 0, w.buff)),
      READS_ON(buff_draw_sprite(w.sys, 3, w.buff)),
      READS_ON(buff_draw_sprite(w.sys, -1, w.buff)),
      READS_ON(buff_draw_sprite(w.broken, 0, w.buff)),
      READS_ON(w.sys->sprites[0]->frame = 4; buff_draw_sprite(w.sys, 0, w.buff)),
      READS_ON(buff_draw_spriteNC(w.sys, 0, &w.no_rows)),
      READS_ON(buff_draw_spriteNC(w.broken, 0, w.buff)),
      READS_ON(buff_save_sprite(w.sys, 0, nullptr)),
      READS_ON(buff_save_sprite(w.sys, 3, w.buff)),
      READS_ON(buff_save_spriteNC(w.broken, 0, w.buff)),
      READS_ON(buff_rest_sprite(nullptr, 0, w.buff)),
      READS_ON(buff_rest_spriteNC(w.sys, 5, w.buff)),
      CALL(sprite_kill_buffers(w.sys); buff_save_sprite(w.sys, 0, w.buff)),
      CALL(sprite_kill_buffers(w.sys); buff_rest_spriteNC(w.sys, 0, w.buff)),
      CALL(sprite_kill_buffers(w.sys); buff_save_all_sprites(w.sys, w.buff)),
      READS_ON(buff_draw_all_sprites(w.sys, nullptr)),
      READS_ON(buff_draw_all_sprites(nullptr, w.buff)),
      READS_ON(buff_draw_all_sprites(w.broken, w.buff)),
      READS_ON(w.sys->sprites[2]->frame = 6; buff_draw_all_sprites(w.sys, w.buff)),
      READS_ON(w.sys->sprites[2]->frame = 6; buff_save_all_sprites(w.sys, w.buff)),
      READS_ON(w.sys->sprites[2]->frame = -2; buff_rest_all_sprites(w.sys, w.buff)),
      READS_ON(buff_save_all_sprites(w.sys, &w.no_rows)),
      READS_ON(buff_rest_all_sprites(nullptr, w.buff)),
      READS_ON(buff_stencil_sprite(w.sys, 0, nullptr, 0, 0)),
      READS_ON(buff_stencil_sprite(nullptr, 0, w.buff, 0, 0)),
      READS_ON(buff_stencil_sprite(w.sys, 3, w.buff, 0, 0)),
      READS_ON(buff_stencil_spriteNC(w.broken, 1, w.buff, 0, 0)),
      READS_ON(buff_stamp_sprite(w.sys, -1, w.buff, 0, 0)),
      CALL(buff_stamp_spriteNC(w.sys, 0, &w.no_pixels, 0, 0)),
      // The sprite file.
      CALL(sprite_load(nullptr, w.sys)),
      READS_ON(sprite_load(files().sprites.c_str(), nullptr)),
      CALL(sprite_load_fp(nullptr, w.sys)),
      READS_ON(sprite_load_fp(w.scratch, nullptr)),
      CALL(sprite_save(nullptr, w.sys)),
      READS_ON(sprite_save("never.qlx", nullptr)),
      CALL(sprite_save_fp(nullptr, w.sys)),
      READS_ON(sprite_save_fp(w.scratch, nullptr)),
      CALL(generate_rle(nullptr, w.sys->sprite_data[0])),
      CALL(generate_rle(w.sys, nullptr)),
      // The game's routines.
      CALL(LoadPicSuperPacked(0, 0, 0, 1, files().picture.c_str(), nullptr, w.pal2)),
      CALL(LoadPicSuperPacked(0, 0, 0, 1, files().picture.c_str(), &w.no_rows, w.pal2)),
      CALL(flip320(nullptr, w.screen)),
      CALL(box(0, 0, 5, 5, 1, &w.no_pixels)),
  };
}

// ---- Running a call ------------------------------------------------------------------------------
enum class Ending { default_exit, ending_function, returning_function };

// Stands for a program that ends itself in its exit function. The bracketed line tells its own
// output from the library's, which zeq_exit_details prints next.
void ending_function(const char* message) {
  std::printf("[exit function: %s]\n", message);
  zeq_exit_details(message);
  // _exit writes out no stream buffers, so without this the output could be lost. It is used
  // because it also skips the exit handlers and static destructors inherited from the parent; its
  // 0 keeps run_call from adding "[ended otherwise]".
  std::fflush(stdout);
  _exit(0);
}

// Returns to the operation that refused its argument, which then has to find its own way back to
// the caller. The depth printed here is the one at the moment of the report; the line run_call
// prints after the call gives the one after the return.
void returning_function(const char* message) {
  std::printf("[exit function returns: %s, depth %d]\n", message, __zeq_stack_end);
}

// Long indentations and runs of one line, as a call at the top of the trace prints them, are
// written shortened: "(| x 250)" for 250 steps of indentation, "(x 250)" after a line repeated
// 250 times.
std::string shortened(const std::string& out) {
  // Works line by line and holds one line back: previous waits with its count in repeats until a
  // different line comes, as only then is the count known.
  std::string result, previous;
  int repeats = 0;
  // Writes the line held back, with its count if it came more than once. A count of 0 means that
  // no line has been read yet, and nothing is written.
  auto flush = [&] {
    if (repeats == 0) return;
    result += previous;
    if (repeats > 1) result += " (x " + std::to_string(repeats) + ")";
    result += "\n";
  };
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Counts the leading "| " pairs. The position never passes the end of the line, since each
    // step has just matched two characters; at the end compare finds nothing to match and the loop
    // stops.
    size_t steps = 0;
    while (line.compare(2 * steps, 2, "| ") == 0) ++steps;
    // Up to 8 steps stay as they are. A line with 250 steps before "outer" becomes "(| x
    // 250)outer".
    if (steps > 8) line = "(| x " + std::to_string(steps) + ")" + line.substr(2 * steps);
    // Compared after the shortening, which keeps the number of steps in the text, so lines at
    // different depths are never counted as one.
    if (repeats > 0 && line == previous) {
      ++repeats;
      continue;
    }
    flush();
    previous = line;
    repeats = 1;
  }
  // The last line is still held back when the input ends.
  flush();
  // getline gives the same last line with or without a line break after it, so its absence is
  // noted here and a lost one shows in the record. A call that printed nothing gets no note.
  if (!out.empty() && out.back() != '\n') result += "(no line break at the end)\n";
  return result;
}

// Runs one call in a child and returns its section: a heading, the shortened output and a note if
// the child did not end with code 0. The child is needed because a call may end the process, and
// because it changes the machine, the exit function and the trace, which the next run must find
// untouched.
std::string run_call(const Call& call, int level, int depth, Ending ending) {
  const ProcessResult child = run_in_child([&] {
    // Must come before make_world, which opens the sprite file by its bare name. It also sends the
    // files that calls save into the folder that is removed at the end.
    if (chdir(files().dir.c_str()) != 0) std::abort();
    boot_silent_machine();
    // A 0 from screen_set_video_mode is a failure. Aborting then makes the section end in "[ended
    // otherwise]" instead of passing off the output of a call on a half-made machine.
    if (!call.before_setup && screen_set_video_mode() == 0) std::abort();
    World w = make_world();
    // With the default ending no exit function is set at all, so the library's own is what runs.
    if (ending == Ending::ending_function) zeq_set_exit_function(ending_function);
    if (ending == Ending::returning_function) zeq_set_exit_function(returning_function);
    for (int i = 0; i < depth; ++i) __zeq_stack[i] = "outer";
    __zeq_stack_end = depth;
    // Raised last, so that the trace printed is the call's and not that of the set-up before it.
    __zeq_debug_level = static_cast<char>(level);
    call.run(w);
    // Reached only if the call comes back, so its absence from a section shows that the call ended
    // the process. An operation that takes off what it put on the trace gives the depth set above.
    std::printf("[returned, depth %d]\n", __zeq_stack_end);
    std::fflush(stdout);
    // Flushed by hand and ended with _exit for the same reasons as in ending_function; the child
    // must not go on into the rest of the test program.
    _exit(0);
  });
  const char* ends = ending == Ending::default_exit ? "default exit"
                     : ending == Ending::ending_function ? "ending exit function" : "returning exit function";
  std::string head = "== " + call.name + " / level " + std::to_string(level) + " / depth " + std::to_string(depth) +
                     " / " + ends + "\n";
  // Covers both a child stopped by a signal and one that ended with another code; the record does
  // not tell the two apart.
  std::string tail = child.exited() && child.exit_code() == 0 ? "" : "[ended otherwise]\n";
  return head + shortened(child.output) + tail;
}

// The whole script's record.
std::string record() {
  files();  // made before the first child
  std::string out;
  // Twelve runs a call: three levels at the bottom of the trace, six depths near its top at level
  // 1, and three more that mix other levels and endings with a nearly full trace.
  for (const Call& call : sound_calls()) {
    for (int level : {0, 1, 2}) out += run_call(call, level, 0, Ending::default_exit);
    // Again where the call's entries reach the top of the trace.
    for (int depth = 250; depth <= 255; ++depth) out += run_call(call, 1, depth, Ending::default_exit);
    out += run_call(call, 2, 253, Ending::default_exit);
    // A sound call can still meet the exit function here, where the trace has little or no room
    // left; with a function that returns, the section shows whether the call goes on.
    out += run_call(call, 0, 254, Ending::returning_function);
    out += run_call(call, 2, 255, Ending::returning_function);
  }
  for (const Call& call : failing_calls()) {
    // Depth 2 puts two outer entries below the operation, so the reports have callers to show and
    // not just the operation itself.
    for (int level : {0, 1, 2}) out += run_call(call, level, 2, Ending::default_exit);
    out += run_call(call, 1, 0, Ending::ending_function);
    // Left out for the READS_ON calls, which therefore have five runs where the others have six.
    if (!call.reads_on) out += run_call(call, 2, 1, Ending::returning_function);
    out += run_call(call, 0, 254, Ending::default_exit);
  }
  return out;
}

TEST(TraceGolden, TracesAndReportsAreThoseOnRecord) {
  // The whole script runs before anything is compared, so writing the record anew and checking it
  // use the same text.
  const std::string now = record();
  // Being set is enough: getenv gives a pointer for an empty value too. The test then counts as
  // skipped, not passed, since nothing was compared.
  if (std::getenv("PDS_WRITE_TRACE_GOLDEN")) {
    std::ofstream(kGolden, std::ios::binary) << now;
    GTEST_SKIP() << "wrote " << kGolden;
  }
  std::ifstream in(kGolden, std::ios::binary);
  ASSERT_TRUE(in) << kGolden << " is missing";
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (now == kept) return;
  // The first case that differs, whole, rather than a diff of the whole record.
  size_t at = 0;
  while (at < now.size() && at < kept.size() && now[at] == kept[at]) ++at;
  // Goes back from the first difference to the heading of its section; the added 1 steps over the
  // line break that is part of the search text. With no such match the difference is in the first
  // section, which starts at 0. The start is sought in kept alone, the text before the difference
  // being common to both.
  const size_t from = kept.rfind("\n== ", at) == std::string::npos ? 0 : kept.rfind("\n== ", at) + 1;
  // The next heading after the difference ends the section. It is sought in each text by itself,
  // as the two versions may differ in length; where none follows, the section runs to the end.
  const size_t to_kept = kept.find("\n== ", at), to_now = now.find("\n== ", at);
  FAIL() << "the record differs from " << kGolden << " first in:\n--- on record\n"
         << kept.substr(from, to_kept == std::string::npos ? std::string::npos : to_kept - from + 1)
         << "--- now\n"
         << now.substr(from, to_now == std::string::npos ? std::string::npos : to_now - from + 1);
}

}  // namespace
