// A failed check stops its operation. Under an exit function that returns (as a play loop,
// a test or a fuzz target sets one), every public operation given an argument it refuses
// (a missing record, a sprite or frame number out of range, a missing palette, list or
// stream, a screen operation before the set-up) reports it once, with the message and the
// call trace the default end would print, and returns at once: with its failure value when
// it has a result, its trace entry gone, nothing drawn or changed. Run under AddressSanitizer,
// a call that read on through what its check refused would stop the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "tests/support/machine.h"
#include "zeq/zeq.h"

namespace {

using namespace test_support;

// ---- The world the calls run in ---------------------------------------------------------------
struct World {
  // The call may draw or fill here, so its pixels come first in state(). It must exist before
  // no_pixels and no_rows are copied from it.
  buffer_rec* buff = nullptr;   // 32 x 24, what the calls would draw into
  // The sprite frames of all three systems are cut from this buffer, so it has to be filled before
  // sprite_build_from_buff runs. state() watches it too, since a refused blit must leave its
  // source alone.
  buffer_rec* other = nullptr;  // 32 x 24, a source
  // Shallow copies that share whichever array they still have with buff. An operation that went on
  // drawing through the row table of no_pixels would land in buff's pixels, where state() shows
  // it. They own nothing and are not freed on their own.
  buffer_rec no_pixels{}, no_rows{};  // buff's record without its pixels, without its row table
  uint8_t pal[768] = {};
  uint8_t remap[256] = {};
  uint8_t pixels[64] = {};
  // Two ways for an image to be bad: the first has a sound buffer but no data, so zeq_check_image
  // itself refuses it. The second has data but a buffer without rows, so the refusal comes one
  // level deeper, from zeq_check_buffer.
  image img_no_data{}, img_bad_buffer{};
  sprite_system* sys = nullptr;     // 3 sprites, 8 frames: frames 0 and 1; sprite 0 on showing frame 0
  sprite_system* full = nullptr;    // 1 sprite, on; 1 frame: no free sprite, no free frame
  sprite_system* broken = nullptr;  // sprite 0 on, showing frame 1, counted but without a record
  int32_t list[3] = {0, 1, 0};
  // Its data points into this World and is not freed. Only pattern is handed to free at the end.
  sprite_data_rec frame{};          // a frame for the encoder: 4 x 2 pixels
  FILE* sprite_stream = nullptr;    // a sprite file of one frame
  std::string picture;              // a picture file 8 pixels wide

  // The order matters: the buffers come first, then the records, images and sprite frames that
  // point into them. It also runs before the screen is set up, for the cases marked before_setup,
  // so nothing here may need the screen.
  World() {
    buff = buff_init(32, 24);
    other = buff_init(32, 24);
    // A5h is 165, a value other never holds, so even one pixel copied from other into buff changes
    // state().
    buff_fill(buff, 0xA5);
    // Values 1 to 7, never 0. As 32 is not a multiple of 7, neighbouring rows differ: row 0 starts
    // with 1, row 1 with 1 + 32 % 7 = 5.
    for (int i = 0; i < 32 * 24; ++i) other->buffer[i] = static_cast<uint8_t>(1 + i % 7);
    // Copies the pointers, not the arrays, so each copy is good except for the one pointer cleared
    // after it.
    no_pixels = *buff;
    no_pixels.buffer = nullptr;
    no_rows = *buff;
    no_rows.offset = nullptr;
    // The cast wraps at 256, so entry 300 holds 44. All three 256-byte stretches are the same
    // ramp.
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i);
    // Reverses the colours: buff's 165 would become 90, so a remap that went ahead through buff's
    // rows could not pass unseen.
    for (int i = 0; i < 256; ++i) remap[i] = static_cast<uint8_t>(255 - i);
    img_no_data = {32, 24, nullptr, pal, other};
    img_bad_buffer = {32, 24, pixels, pal, &no_rows};

    // Sprite numbers 0 to 2 are good, so the cases use 3 as the first number past the end and -1
    // below the start.
    sys = sprite_init(3, 8);
    // Two of the eight frame slots get filled. Frame 2 is therefore refused as an invalid number
    // although a slot for it exists: the limit is what is loaded, not what was allocated.
    sprite_build_from_buff(sys, 0, other, 0, 0, 3, 3);
    sprite_build_from_buff(sys, 1, other, 4, 0, 5, 1);
    // Gives frame 0 one collision rectangle, so state() has a count other than 0 to compare. Frame
    // 1 has none, which leaves room for the case that adds 255 to it before the refused one.
    sprite_add_rect(sys, 0, 0, 0, 4, 4);
    sprite_set_xy(sys, 0, 3, 3);
    sprite_turn_on(sys, 0);
    // Sprite 1 gets a good frame but stays off, so the system holds both a shown sprite and a
    // hidden one.
    sprite_set_an_frame(sys, 1, 1);

    // With its one sprite on and its one frame loaded, both searches for something free must fail
    // and give -1.
    full = sprite_init(1, 1);
    sprite_build_from_buff(full, 0, other, 0, 0, 1, 1);
    sprite_turn_on(full, 0);

    broken = sprite_init(1, 4);
    sprite_build_from_buff(broken, 0, other, 0, 0, 1, 1);
    // Raised by hand past the one frame really built. Number 1 now passes the range check and the
    // missing record behind it is what gets refused, with the null message instead of the frame
    // number one.
    broken->number_loaded = 2;
    // Written straight into the record, because sprite_set_an_frame refuses this very frame, as
    // one of the cases checks.
    broken->sprites[0]->frame = 1;
    // The sprite must be on for buff_draw_all_sprites to reach it and give the three-entry trace
    // that ends in zeq_check_frame.
    sprite_turn_on(broken, 0);

    // 4 x 2 needs 8 of the 64 bytes in pixels, all zero here.
    frame.width = 4;
    frame.height = 2;
    frame.data = pixels;

    const uint8_t one_frame[] = {1, 0, 1, 1, 7, 0};
    // A temporary file has no name to clean up: it goes when the destructor closes it.
    sprite_stream = std::tmpfile();
    std::fwrite(one_frame, 1, sizeof one_frame, sprite_stream);
    // Back to the first byte for the reading calls. C also asks for a reposition between writing
    // and reading on the same stream.
    std::rewind(sprite_stream);

    // The name is the same for each World, so every construction writes the file anew and the
    // destructor removes it. Two of these tests running at once with the same temporary directory
    // would share it.
    picture = testing::TempDir() + "guard_picture.qlx";
    FILE* fp = std::fopen(picture.c_str(), "wb");
    // fputs leaves out the terminating zero, so exactly 12 bytes are written and the sizes follow
    // at offset 12.
    std::fputs("GRAVENIXV6.0", fp);
    // Read as two 12-bit numbers, 00 70 03 splits into 007 and 003, which makes the picture 8 x 4.
    const uint8_t sizes[6] = {0x00, 0x70, 0x03, 0, 0, 0};  // width - 1 = 7, height - 1 = 3; unused
    std::fwrite(sizes, 1, 6, fp);
    // The same bytes as pal, which the pic_load case also hands over for the palette. A palette
    // copied out of the file unaltered thus leaves state() as it was.
    std::fwrite(pal, 1, 768, fp);
    // Three pixels, while the case expects a single report: loading has to stop drawing after the
    // first refused point. A run of one pixel could not show that.
    const uint8_t run[3] = {0x00, 0x50, 0x03};  // a run of 3 pixels of colour 5
    std::fwrite(run, 1, 3, fp);
    // Closing flushes the bytes, which pic_load needs as it opens the file by name.
    std::fclose(fp);
  }
  // Each pointer made in the constructor is released here, so a refused buff_free or
  // screen_buff_free must have released nothing: the arrays in no_pixels and no_rows are buff's,
  // and freeing them early would make this a second free.
  ~World() {
    buff_free(buff);
    buff_free(other);
    sprite_free(sys);
    sprite_free(full);
    sprite_free(broken);
    // Still null when the encoder refused its arguments, and free does nothing on null.
    std::free(frame.pattern);
    std::fclose(sprite_stream);
    std::remove(picture.c_str());
  }
  // A copy would free the same buffers and systems twice, and its images would still point at the
  // pal, pixels and no_rows of the first World.
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Everything a refused call must leave as it was: the pixels, the palette, and the systems'
  // counts and sprites.
  std::vector<long> state() const {
    // The numbers are laid end to end in a fixed order, so comparing two vectors compares two
    // states. The first 768 are buff, the next 768 other, then the palette: a difference at index
    // 1600 is pal[64]. What is not put in here, such as remap or the streams, is not checked.
    std::vector<long> s(buff->buffer, buff->buffer + 32 * 24);
    s.insert(s.end(), other->buffer, other->buffer + 32 * 24);
    s.insert(s.end(), pal, pal + 768);
    for (const sprite_system* y : {sys, full, broken}) {
      s.insert(s.end(), {y->no_active, y->number_loaded, y->biggest_rle});
      for (int i = 0; i < y->no_sprites; ++i) {
        const sprite_record* r = y->sprites[i];
        // Of a sprite's store only its presence is noted, not its contents. A call that wrongly
        // wrote into the store would not show.
        s.insert(s.end(), {y->active_sprites[i], r->x, r->y, r->frame, r->mode, r->speed, r->animspeed,
                           r->noframes, r->buffer != nullptr});
      }
      for (int i = 0; i < y->no_frames; ++i) {
        const sprite_data_rec* f = y->sprite_data[i];
        // A slot without a record gives 0, 0 and must not be followed: sys has six of these, and
        // broken counts one as loaded. Frame 0 of sys gives 1, 1. Rectangles are compared by
        // number, not by place.
        s.insert(s.end(), {f != nullptr, f ? f->no_rects : 0});
      }
    }
    return s;
  }
};

// ---- The table --------------------------------------------------------------------------------
struct Case {
  // The source text of the call, made by the macros. It serves as the label when a case fails.
  std::string call;
  // Takes the World as an argument because the table is built before any World exists, and each
  // case gets a fresh one.
  std::function<long(World&)> run;  // the call; what it gives, as a number (a pointer: 1 or 0)
  std::string message;              // the refusal's message
  // Entries are joined with " > ", so "buff_clear > buff_fill > zeq_check_buffer" means the check
  // two calls down refused. A lone operation name means it made the check itself, and an empty
  // string that no traced call was open.
  std::string trace;                // the trace at the refusal, outermost first
  // The macros fill the members by position up to this one, so a new member belongs after it or
  // the macros must change as well.
  long result = 0;                  // what the call gives after it
  bool before_setup = false;        // run before the screen is set up
  // A plain function pointer, so a lambda given here cannot capture. What it changes is part of
  // the starting state, not held against the call.
  void (*prepare)(World&) = nullptr;  // done first, with the default exit function
};

// Reduces a result to something the table can state: an address differs from run to run, but null
// or not does not. The branch must be if constexpr, since a static_cast from a pointer to long
// does not compile.
template <class T>
long as_number(T value) {
  if constexpr (std::is_pointer_v<T>) return value != nullptr;
  else return static_cast<long>(value);
}

// The call comes last and variadic, so its commas pass through and # can turn the whole of it into
// the label. For calls without a result: the lambda gives 0, which matches the default of
// Case::result.
#define DOES(message, trace, ...) Case{#__VA_ARGS__, [](World& w) -> long { (void)w; __VA_ARGS__; return 0; }, message, trace}
// The expected result is written first here but goes last into Case, in member order. The call has
// to be one expression, as it becomes the argument of as_number.
#define GIVES(result, message, trace, ...) \
  Case{#__VA_ARGS__, [](World& w) -> long { (void)w; return as_number(__VA_ARGS__); }, message, trace, result}

// The prefix keeps labels apart: screen_blit_fs_buffer(w.buff) is in the table twice, refused
// before set-up for want of a screen and afterwards for its size.
Case early(Case c) {
  c.call = "(before set-up) " + c.call;
  c.before_setup = true;
  return c;
}
// Wraps a finished case, so it goes around DOES or GIVES. The label does not mention the
// preparation.
Case after(void (*prepare)(World&), Case c) {
  c.prepare = prepare;
  return c;
}

// Messages are compared whole, so these must match the library's text to the letter. This one
// answers more than null pointers: a record lacking its pixels or rows, a buffer of the wrong size
// for the screen and a sprite system of no sprites get it too.
const char* const N = "NULL Parameter.";
// Expected when a buffer is asked for with a width of 0 or a height of -1.
const char* const M = "Memory Allocation Failure.";
const char* const S = "Function Requires Screen Initialisation.";
const char* const F = "File I/O Failure.";
const char* const SPRITE = "Invalid sprite number";
const char* const FRAME = "Invalid frame number";

// Leaves sys sound except for the sprites' stores, so saving and restoring pass the checks on
// buffer, sprite and frame and are refused for the missing store.
void kill_stores(World& w) { sprite_kill_buffers(w.sys); }

// Entries do not depend on their order, as each runs on its own machine and World. Where several
// arguments are bad, the trace fixes which check comes first: sprite_set_anim_info with a null
// system, no frames and a null list must be refused for the system.
std::vector<Case> cases() {
  return {
      // Before the screen is set up.
      early(DOES(S, "screen_blit_fs_buffer", screen_blit_fs_buffer(w.buff))),
      early(DOES(S, "screen_blit_buff_toNC", screen_blit_buff_toNC(0, 0, w.other, 0, 0, 1, 1))),
      early(DOES(S, "screen_blit_buff_to", screen_blit_buff_to(0, 0, w.other, 0, 0, 1, 1))),
      early(DOES(S, "screen_fill", screen_fill(1))),
      early(DOES(S, "screen_clear", screen_clear())),
      early(DOES(S, "screen_wait_vsync", screen_wait_vsync())),
      early(GIVES(1, S, "screen_get_page", screen_get_page())),
      early(DOES(S, "screen_show_page", screen_show_page(1))),
      early(DOES(S, "screen_set_page", screen_set_page(1))),
      early(GIVES(0, S, "screen_buff_init", screen_buff_init())),
      early(DOES(S, "screen_put_pal", screen_put_pal(1, 2, 3, 4))),
      early(DOES(S, "screen_block_set_pal", screen_block_set_pal(w.pal))),
      early(DOES(S, "screen_blank_pal > screen_block_set_pal", screen_blank_pal())),
      early(DOES(S, "screen_fade_in_pal > uclock_init", screen_fade_in_pal(w.pal, 0))),
      early(DOES(S, "screen_fade_to_pal > uclock_init", screen_fade_to_pal(w.pal, w.pal, 0))),
      early(DOES(S, "Entering screen_fade_out_pal > uclock_init", screen_fade_out_pal(w.pal, 0))),
      early(DOES(S, "uclock_init", uclock_init())),
      early(GIVES(0, S, "uclock_read", uclock_read())),
      early(GIVES(0, S, "", mouse_present())),
      early(DOES(S, "", mouse_show_pointer())),
      early(DOES(S, "", mouse_hide_pointer())),
      early(GIVES(-21, S, "", [] {  // the place and buttons given are left as they were
        // Values the mouse call would hardly give, so that a write to any of the three shows.
        int x = -7, y = -7, b = -7;
        mouse_get_status(&x, &y, &b);
        // Untouched, they add up to -21, the result the case expects. One of them set to 0 would
        // give -14.
        return x + y + b;
      }())),
      early(DOES(S, "", mouse_set_status(1, 1))),
      // The screen.
      DOES(N, "screen_blit_fs_buffer > zeq_check_buffer", screen_blit_fs_buffer(nullptr)),
      DOES(N, "screen_blit_fs_buffer > zeq_check_buffer", screen_blit_fs_buffer(&w.no_pixels)),
      DOES(N, "screen_blit_fs_buffer", screen_blit_fs_buffer(w.buff)),  // 32 x 24, not 320 x 200
      DOES(N, "screen_blit_buff_toNC > zeq_check_buffer", screen_blit_buff_toNC(0, 0, &w.no_rows, 0, 0, 1, 1)),
      DOES(N, "screen_blit_buff_to > zeq_check_buffer", screen_blit_buff_to(0, 0, nullptr, 0, 0, 1, 1)),
      // Image buffers.
      GIVES(0, M, "noscreen_buff_init", noscreen_buff_init(0, 3)),
      GIVES(0, M, "buff_init > noscreen_buff_init", buff_init(3, -1)),
      GIVES(0, N, "buff_free > zeq_check_buffer", buff_free(nullptr)),
      GIVES(0, N, "buff_free > zeq_check_buffer", buff_free(&w.no_pixels)),
      GIVES(0, N, "screen_buff_free > zeq_check_buffer", screen_buff_free(&w.no_rows)),
      DOES(N, "buff_fill > zeq_check_buffer", buff_fill(nullptr, 1)),
      DOES(N, "buff_fill > zeq_check_buffer", buff_fill(&w.no_rows, 1)),
      DOES(N, "buff_fillNC > zeq_check_buffer", buff_fillNC(&w.no_pixels, 1)),
      DOES(N, "buff_clear > buff_fill > zeq_check_buffer", buff_clear(nullptr)),
      DOES(N, "buff_clearNC > buff_fillNC > zeq_check_buffer", buff_clearNC(&w.no_rows)),
      DOES(N, "buff_remap_colors", buff_remap_colors(w.buff, nullptr)),
      DOES(N, "buff_remap_colors > zeq_check_buffer", buff_remap_colors(&w.no_pixels, w.remap)),
      DOES(N, "buff_set_clip_region > zeq_check_buffer", buff_set_clip_region(nullptr, 0, 0, 1, 1)),
      DOES(N, "buff_reset_clip_region", buff_reset_clip_region(nullptr)),
      DOES(N, "buff_reset_clip_region > zeq_check_buffer", buff_reset_clip_region(&w.no_rows)),
      // Points, lines and rectangles.
      DOES(N, "buff_draw_point > zeq_check_buffer", buff_draw_point(nullptr, 0, 0, 1)),
      DOES(N, "buff_draw_line > zeq_check_buffer", buff_draw_line(&w.no_rows, 0, 0, 5, 5, 1)),
      DOES(N, "buff_draw_lineNC > zeq_check_buffer", buff_draw_lineNC(&w.no_pixels, 0, 0, 5, 5, 1)),
      DOES(N, "buff_draw_h_line > zeq_check_buffer", buff_draw_h_line(&w.no_pixels, 0, 0, 5, 1)),
      DOES(N, "buff_draw_h_lineNC > zeq_check_buffer", buff_draw_h_lineNC(&w.no_rows, 0, 0, 5, 1)),
      DOES(N, "buff_draw_v_line > zeq_check_buffer", buff_draw_v_line(&w.no_pixels, 0, 0, 5, 1)),
      DOES(N, "buff_draw_v_lineNC > zeq_check_buffer", buff_draw_v_lineNC(nullptr, 0, 0, 5, 1)),
      DOES(N, "buff_draw_rect > zeq_check_buffer", buff_draw_rect(&w.no_rows, 0, 0, 5, 5, 1)),
      DOES(N, "buff_draw_rectNC > zeq_check_buffer", buff_draw_rectNC(&w.no_pixels, 0, 0, 5, 5, 1)),
      // Blits and stencils.
      DOES(N, "buff_blit_buff_to > zeq_check_buffer", buff_blit_buff_to(w.buff, 0, 0, nullptr, 0, 0, 5, 5)),
      DOES(N, "buff_blit_buff_to > zeq_check_buffer", buff_blit_buff_to(&w.no_rows, 0, 0, w.other, 0, 0, 5, 5)),
      DOES(N, "buff_blit_buff_toNC > zeq_check_buffer", buff_blit_buff_toNC(&w.no_pixels, 0, 0, w.other, 0, 0, 5, 5)),
      DOES(N, "buff_stencil_buff_to > zeq_check_buffer", buff_stencil_buff_to(nullptr, 0, 0, w.other, 0, 0, 5, 5)),
      DOES(N, "buff_stencil_buff_toNC > zeq_check_buffer",
           buff_stencil_buff_toNC(w.buff, 0, 0, &w.no_pixels, 0, 0, 5, 5)),
      DOES(N, "buff_blit_img_to > zeq_check_buffer", buff_blit_img_to(nullptr, 0, 0, &w.img_no_data, 0, 0, 5, 5)),
      DOES(N, "buff_blit_img_to > zeq_check_image", buff_blit_img_to(w.buff, 0, 0, nullptr, 0, 0, 5, 5)),
      DOES(N, "buff_blit_img_to > zeq_check_image", buff_blit_img_to(w.buff, 0, 0, &w.img_no_data, 0, 0, 5, 5)),
      DOES(N, "buff_blit_img_toNC > zeq_check_image > zeq_check_buffer",
           buff_blit_img_toNC(w.buff, 0, 0, &w.img_bad_buffer, 0, 0, 5, 5)),
      // Palettes.
      GIVES(0, N, "pal_load", pal_load(nullptr)),
      GIVES(0, N, "pal_load_fp", pal_load_fp(nullptr)),
      DOES(N, "pal_copy", pal_copy(nullptr, w.pal)),
      DOES(N, "pal_copy", pal_copy(w.pal, nullptr)),
      DOES(N, "screen_block_set_pal > zeq_check_palette", screen_block_set_pal(nullptr)),
      DOES(N, "screen_fade_in_pal", screen_fade_in_pal(nullptr, 0)),
      DOES(N, "screen_fade_to_pal", screen_fade_to_pal(w.pal, nullptr, 0)),
      DOES(N, "Entering screen_fade_out_pal", screen_fade_out_pal(nullptr, 0)),
      DOES(N, "pal_to_grey", pal_to_grey(nullptr)),
      DOES(N, "pal_to_red", pal_to_red(nullptr)),
      DOES(N, "pal_to_green", pal_to_green(nullptr)),
      DOES(N, "pal_to_blue", pal_to_blue(nullptr)),
      GIVES(0, N, "pal_closest_color_rgb", pal_closest_color_rgb(nullptr, 1, 2, 3)),
      GIVES(0, N, "", pal_create_remap_index(w.pal, nullptr)),
      // The elementary values.
      GIVES(1, N, "jio_read_elementary_type", jio_read_elementary_type(nullptr, w.pixels, 1)),
      GIVES(1, N, "jio_read_elementary_type", jio_read_elementary_type(w.sprite_stream, nullptr, 1)),
      GIVES(1, F, "jio_read_elementary_type", jio_read_elementary_type(w.sprite_stream, w.pixels, 3)),
      GIVES(1, N, "jio_write_elementary_type", jio_write_elementary_type(nullptr, w.pixels, 1)),
      GIVES(1, F, "jio_write_elementary_type", jio_write_elementary_type(w.sprite_stream, w.pixels, 8)),
      // The validators themselves.
      DOES(N, "zeq_check_buffer", zeq_check_buffer(nullptr)),
      DOES(N, "zeq_check_buffer", zeq_check_buffer(&w.no_rows)),
      DOES(N, "zeq_check_image", zeq_check_image(nullptr)),
      DOES(N, "zeq_check_image > zeq_check_buffer", zeq_check_image(&w.img_bad_buffer)),
      DOES(N, "zeq_check_sprite_system", zeq_check_sprite_system(nullptr)),
      DOES(SPRITE, "zeq_check_sprite", zeq_check_sprite(w.sys, 3)),
      DOES(N, "zeq_check_sprite > zeq_check_sprite_system", zeq_check_sprite(nullptr, 0)),
      DOES(FRAME, "zeq_check_frame", zeq_check_frame(w.sys, 2)),
      DOES(N, "zeq_check_frame", zeq_check_frame(w.broken, 1)),
      DOES(N, "zeq_check_frame > zeq_check_sprite_system", zeq_check_frame(nullptr, 0)),
      DOES(N, "zeq_check_palette", zeq_check_palette(nullptr)),
      // Sprite systems.
      GIVES(0, N, "sprite_init", sprite_init(0, 0)),
      GIVES(0, N, "sprite_init", sprite_init(-1, 5)),
      DOES(N, "sprite_optimise_mem > zeq_check_sprite_system", sprite_optimise_mem(nullptr)),
      DOES(N, "sprite_kill_buffers", sprite_kill_buffers(nullptr)),
      DOES(N, "sprite_turn_on > zeq_check_sprite_system", sprite_turn_on(nullptr, 0)),
      DOES(SPRITE, "sprite_turn_on > zeq_check_sprite", sprite_turn_on(w.sys, 3)),
      DOES(SPRITE, "sprite_turn_off > zeq_check_sprite", sprite_turn_off(w.sys, -1)),
      DOES(N, "sprite_turn_off > zeq_check_sprite_system", sprite_turn_off(nullptr, 0)),
      DOES(N, "sprite_set_xy > zeq_check_sprite_system", sprite_set_xy(nullptr, 0, 1, 1)),
      DOES(SPRITE, "sprite_set_xy > zeq_check_sprite", sprite_set_xy(w.sys, 3, 1, 1)),
      DOES(FRAME, "sprite_set_an_frame > zeq_check_frame", sprite_set_an_frame(w.sys, 0, 2)),
      DOES(SPRITE, "sprite_set_an_frame > zeq_check_sprite", sprite_set_an_frame(w.sys, 5, 0)),
      DOES(N, "sprite_set_an_frame > zeq_check_frame", sprite_set_an_frame(w.broken, 0, 1)),
      DOES("Invalid sprite mode", "sprite_set_mode", sprite_set_mode(w.sys, 0, 2)),
      DOES(SPRITE, "sprite_set_mode > zeq_check_sprite", sprite_set_mode(w.sys, 3, 0)),
      DOES(N, "sprite_set_move_info > zeq_check_sprite_system", sprite_set_move_info(nullptr, 0, 1, 1, 1)),
      DOES(SPRITE, "sprite_set_move_info > zeq_check_sprite", sprite_set_move_info(w.sys, -1, 1, 1, 1)),
      DOES("Zero animation frames given", "sprite_set_anim_info", sprite_set_anim_info(w.sys, 0, 5, 0, w.list)),
      DOES(N, "sprite_set_anim_info", sprite_set_anim_info(w.sys, 0, 5, 2, nullptr)),
      DOES(N, "sprite_set_anim_info > zeq_check_sprite_system", sprite_set_anim_info(nullptr, 0, 0, 0, nullptr)),
      DOES(SPRITE, "sprite_set_anim_info > zeq_check_sprite", sprite_set_anim_info(w.sys, 3, 1, 1, w.list)),
      DOES(N, "sprite_update_anim_and_move > zeq_check_sprite_system", sprite_update_anim_and_move(nullptr, 0)),
      DOES(SPRITE, "sprite_update_anim_and_move > zeq_check_sprite", sprite_update_anim_and_move(w.sys, 3)),
      DOES(N, "sprite_update_all_anim_and_move > zeq_check_sprite_system", sprite_update_all_anim_and_move(nullptr)),
      DOES(N, "sprite_do_all_anim_and_move_n_times > zeq_check_sprite_system",
           sprite_do_all_anim_and_move_n_times(nullptr, 2)),
      GIVES(-1, N, "sprite_find_first_free > zeq_check_sprite_system", sprite_find_first_free(nullptr)),
      GIVES(-1, "No Free Sprites.", "sprite_find_first_free", sprite_find_first_free(w.full)),
      GIVES(-1, N, "sprite_find_first_frame > zeq_check_sprite_system", sprite_find_first_frame(nullptr)),
      GIVES(-1, "No Free Sprite Frames.", "sprite_find_first_frame", sprite_find_first_frame(w.full)),
      // Frames from buffers, collision rectangles and tests.
      DOES(N, "sprite_build_from_buff > zeq_check_sprite_system", sprite_build_from_buff(nullptr, 0, w.other, 0, 0, 1, 1)),
      DOES(N, "sprite_build_from_buff > zeq_check_buffer", sprite_build_from_buff(w.sys, 0, nullptr, 0, 0, 1, 1)),
      DOES(FRAME, "sprite_build_from_buff > zeq_check_frame", sprite_build_from_buff(w.sys, 5, w.other, 0, 0, 1, 1)),
      DOES(FRAME, "sprite_build_from_buff > zeq_check_frame", sprite_build_from_buff(w.sys, -1, w.other, 0, 0, 1, 1)),
      DOES(FRAME, "sprite_build_from_buff > zeq_check_frame", sprite_build_from_buff(w.full, 1, w.other, 0, 0, 1, 1)),
      DOES(N, "sprite_add_rect > zeq_check_sprite_system", sprite_add_rect(nullptr, 0, 0, 0, 1, 1)),
      DOES(FRAME, "sprite_add_rect > zeq_check_frame", sprite_add_rect(w.sys, 4, 0, 0, 1, 1)),
      after([](World& w) { for (int i = 0; i < 255; ++i) sprite_add_rect(w.sys, 1, 0, 0, 1, 1); },
            DOES("Too Many Collision Rectangles.", "sprite_add_rect", sprite_add_rect(w.sys, 1, 0, 0, 1, 1))),
      GIVES(0, N, "sprite_do_intersect > zeq_check_sprite_system", sprite_do_intersect(nullptr, 0, 1)),
      GIVES(0, SPRITE, "sprite_do_intersect > zeq_check_sprite", sprite_do_intersect(w.sys, 0, 3)),
      GIVES(0, N, "sprites_do_intersect > zeq_check_sprite_system", sprites_do_intersect(w.sys, 0, nullptr, 0)),
      GIVES(0, SPRITE, "sprites_do_intersect > zeq_check_sprite", sprites_do_intersect(w.sys, 0, w.full, 1)),
      // Sprite rendering.
      DOES(N, "buff_draw_sprite > zeq_check_buffer", buff_draw_sprite(w.sys, 0, nullptr)),
      DOES(N, "buff_draw_sprite > zeq_check_buffer", buff_draw_sprite(w.sys, 0, &w.no_pixels)),
      DOES(N, "buff_draw_sprite > zeq_check_sprite_system", buff_draw_sprite(nullptr, 0, w.buff)),
      DOES(SPRITE, "buff_draw_sprite > zeq_check_sprite", buff_draw_sprite(w.sys, 3, w.buff)),
      DOES(N, "buff_draw_sprite > zeq_check_frame", buff_draw_sprite(w.broken, 0, w.buff)),
      after([](World& w) { w.sys->sprites[0]->frame = 6; },
            DOES(FRAME, "buff_draw_sprite > zeq_check_frame", buff_draw_sprite(w.sys, 0, w.buff))),
      DOES(N, "buff_draw_spriteNC > zeq_check_buffer", buff_draw_spriteNC(w.sys, 0, &w.no_rows)),
      DOES(N, "buff_draw_spriteNC > zeq_check_frame", buff_draw_spriteNC(w.broken, 0, w.buff)),
      DOES(N, "buff_save_sprite > zeq_check_buffer", buff_save_sprite(w.sys, 0, nullptr)),
      DOES(SPRITE, "buff_save_sprite > zeq_check_sprite", buff_save_sprite(w.sys, 3, w.buff)),
      DOES(N, "buff_save_spriteNC > zeq_check_frame", buff_save_spriteNC(w.broken, 0, w.buff)),
      DOES(N, "buff_rest_sprite > zeq_check_sprite_system", buff_rest_sprite(nullptr, 0, w.buff)),
      DOES(SPRITE, "buff_rest_spriteNC > zeq_check_sprite", buff_rest_spriteNC(w.sys, 5, w.buff)),
      after(kill_stores, DOES(N, "buff_save_sprite", buff_save_sprite(w.sys, 0, w.buff))),
      after(kill_stores, DOES(N, "buff_rest_spriteNC", buff_rest_spriteNC(w.sys, 0, w.buff))),
      after(kill_stores,
            DOES(N, "buff_save_all_sprites > buff_save_sprite", buff_save_all_sprites(w.sys, w.buff))),
      DOES(N, "buff_draw_all_sprites > zeq_check_buffer", buff_draw_all_sprites(w.sys, nullptr)),
      DOES(N, "buff_draw_all_sprites > zeq_check_sprite_system", buff_draw_all_sprites(nullptr, w.buff)),
      DOES(N, "buff_draw_all_sprites > buff_draw_sprite > zeq_check_frame", buff_draw_all_sprites(w.broken, w.buff)),
      DOES(N, "buff_save_all_sprites > zeq_check_buffer", buff_save_all_sprites(w.sys, &w.no_rows)),
      DOES(N, "buff_rest_all_sprites > zeq_check_sprite_system", buff_rest_all_sprites(nullptr, w.buff)),
      after([](World& w) { w.sys->sprites[0]->frame = -2; },
            DOES(FRAME, "buff_rest_all_sprites > buff_rest_sprite > zeq_check_frame",
                 buff_rest_all_sprites(w.sys, w.buff))),
      DOES(N, "buff_stencil_sprite > zeq_check_buffer", buff_stencil_sprite(w.sys, 0, nullptr, 0, 0)),
      DOES(N, "buff_stencil_sprite > zeq_check_sprite_system", buff_stencil_sprite(nullptr, 0, w.buff, 0, 0)),
      DOES(FRAME, "buff_stencil_sprite > zeq_check_frame", buff_stencil_sprite(w.sys, 3, w.buff, 0, 0)),
      DOES(N, "buff_stencil_spriteNC > zeq_check_frame", buff_stencil_spriteNC(w.broken, 1, w.buff, 0, 0)),
      DOES(FRAME, "buff_stamp_sprite > zeq_check_frame", buff_stamp_sprite(w.sys, -1, w.buff, 0, 0)),
      DOES(N, "buff_stamp_spriteNC > zeq_check_buffer", buff_stamp_spriteNC(w.sys, 0, &w.no_pixels, 0, 0)),
      // The sprite file.
      GIVES(SPRITE_LOAD_CANNOT_OPEN, N, "sprite_load", sprite_load(nullptr, w.sys)),
      GIVES(SPRITE_LOAD_CANNOT_OPEN, N, "sprite_load > zeq_check_sprite_system", sprite_load("any.qlx", nullptr)),
      GIVES(SPRITE_LOAD_DAMAGED, N, "sprite_load_fp", sprite_load_fp(nullptr, w.sys)),
      GIVES(SPRITE_LOAD_DAMAGED, N, "sprite_load_fp > zeq_check_sprite_system",
            sprite_load_fp(w.sprite_stream, nullptr)),
      GIVES(SPRITE_LOAD_DAMAGED, N, "sprite_load_fp > zeq_check_frame", sprite_load_fp(w.sprite_stream, w.broken)),
      GIVES(0, N, "sprite_save", sprite_save(nullptr, w.sys)),
      GIVES(0, N, "sprite_save > zeq_check_sprite_system", sprite_save("never.qlx", nullptr)),
      GIVES(0, N, "sprite_save_fp", sprite_save_fp(nullptr, w.sys)),
      GIVES(0, N, "sprite_save_fp > zeq_check_sprite_system", sprite_save_fp(w.sprite_stream, nullptr)),
      DOES(N, "generate_rle", generate_rle(nullptr, &w.frame)),
      DOES(N, "generate_rle", generate_rle(w.sys, nullptr)),
      // Text, boxes and pictures: untraced, the buffer's check is the trace.
      DOES(N, "zeq_check_buffer", text_draw(nullptr, 0, 0, "A", 1, 2, 1)),
      DOES(N, "zeq_check_buffer", text_draw(&w.no_rows, 0, 0, "A", 1, 2, 0)),
      DOES(N, "", text_draw(w.buff, 0, 0, nullptr, 1, 2, 1)),
      DOES(N, "", text_draw_with(w.buff, nullptr, 0, 0, "A", 1, 2, 1)),
      DOES(N, "zeq_check_buffer", text_draw_row_over(&w.no_pixels, 0, 0, "A", 1, 2, 0)),
      DOES(N, "zeq_check_buffer", text_draw_row(nullptr, 0, 0, "A", 1, 0)),
      DOES(N, "", text_draw_row_with(w.buff, nullptr, 0, 0, "A", 1, 2, 1, 0)),
      GIVES(0, N, "", text_width(nullptr)),
      GIVES(TEXT_FONT_CANNOT_OPEN, N, "", text_load_font(nullptr)),
      GIVES(TEXT_FONT_CANNOT_OPEN, N, "", text_load_font_into("any.fnt", nullptr)),
      DOES(N, "buff_draw_line > zeq_check_buffer", box_draw(&w.no_pixels, 0, 0, 5, 5, 1)),
      DOES(N, "buff_draw_line > zeq_check_buffer", box_draw_bevelled(nullptr, 0, 0, 20, 20, 1)),
      GIVES(PIC_LOAD_OK, N, "buff_draw_point > zeq_check_buffer",
            pic_load(w.picture.c_str(), &w.no_rows, 0, 0, w.pal, 0, 1)),
  };
}

// ---- Running the table ------------------------------------------------------------------------
TEST(Guard, EveryRefusedArgumentIsReportedOnceAndTheOperationReturnsAtOnce) {
  // All cases share one test, so a failed ASSERT ends the run there and the cases after it are not
  // tried, while a failed EXPECT lets the loop go on.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.call);
    // A new machine for each case, so that the video mode or mouse state of the one before cannot
    // decide the outcome.
    boot_silent_machine();
    if (!c.before_setup) {
      ASSERT_EQ(screen_set_video_mode(), 1);
    }
    {
      // Lives in a block of its own, so that its buffers and systems are freed before the screen
      // is given back below.
      World w;
      // Must come before the snapshot, or its own changes would count as the call's. It also runs
      // outside refusals_of, so a refusal in it is not collected as the case's.
      if (c.prepare) c.prepare(w);
      const std::vector<long> before = w.state();
      long result = 0;
      // The result comes out through the captured variable, as what refusals_of gives back is the
      // list of reports.
      const std::vector<Refusal> seen = refusals_of([&] { result = c.run(w); });
      // An ASSERT because seen[0] is read next and an empty list has none. Two or more reports
      // mean the operation carried on after its first refusal.
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].message, c.message);
      std::string trace;
      // The separator goes in only once something is there, so a single entry stands bare and no
      // entries give the empty string the untraced cases expect.
      for (const std::string& entry : seen[0].trace) trace += (trace.empty() ? "" : " > ") + entry;
      EXPECT_EQ(trace, c.trace);
      EXPECT_EQ(result, c.result);
      // An early return must still take its entries off. One left behind would use up a place in a
      // trace that holds 255.
      EXPECT_EQ(__zeq_stack_end, 0) << "the trace entries went";
      // Compared as one truth value: a failure tells that something changed, and the layout in
      // state() is the way to find out what.
      EXPECT_TRUE(w.state() == before) << "the call changed what it was given";
    }
    // Done for the cases without set-up as well. A failed ASSERT above leaves the test before
    // these two calls.
    mouse_closedown();
    screen_restore_video_mode();
  }
}

}  // namespace
