// Sprite rendering: draw, save, restore, stencil and stamp of frames into image buffers,
// clipped to the buffer's clip rectangle or trusting the caller, and the three operations
// over every sprite that is on.
//
// Draw, save, restore and stencil walk a frame's code stream the same way and differ only in
// what they do with an opaque run: copy the frame's pixels to the buffer, copy the buffer's
// pixels to the sprite's store, or copy the store back. The covered pixels are visited row by
// row from the top, left to right, so a store holds them packed in that order.
#include "zeq/bsprite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zeq/jerror_private.h"

// ---- Copying runs ---------------------------------------------------------------------------------
//
// Neighbouring opaque codes are contiguous in the frame and in the buffer, so a row's opaque
// codes are gathered into one run and copied at once. Source and destination never overlap.

static inline void copy_run(uint8_t* dst, const uint8_t* src, int n) {
  if (n >= 16) {
    uint8_t* last_dst = dst + n - 16;
    const uint8_t* last_src = src + n - 16;
    while (n > 16) {
      std::memcpy(dst, src, 16);
      dst += 16, src += 16, n -= 16;
    }
    std::memcpy(last_dst, last_src, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(dst, src, 2);
    std::memcpy(dst + n - 2, src + n - 2, 2);
  } else if (n == 1) {
    *dst = *src;
  }
}

// What an opaque run does: given the buffer pixels it covers, the frame pixels under it, and its
// length.
struct draw_run {
  void operator()(uint8_t* out, const uint8_t* pix, int n) const { copy_run(out, pix, n); }
};
struct save_run {
  uint8_t* store;
  void operator()(uint8_t* out, const uint8_t*, int n) {
    copy_run(store, out, n);
    store += n;
  }
};
struct rest_run {
  const uint8_t* store;
  void operator()(uint8_t* out, const uint8_t*, int n) {
    copy_run(out, store, n);
    store += n;
  }
};

// ---- Walking the code stream ------------------------------------------------------------------------

// Gathers the opaque codes that follow an opaque code into one length.
static inline int gather_opaque(const uint8_t*& code, const uint8_t* end, int n) {
  while (code < end && (*code & 0x10)) n += *code++ & 0x0F;
  return n;
}

// Every column of the frame's rows top to bottom, its top-left pixel at (x, y); nothing is
// tested. The unclipped forms and a frame that only loses rows (or none) to the clip rectangle
// both run this plain loop.
template <class Run>
static void walk_rows(const sprite_data_rec* f, buffer_rec* buff, int32_t x, int32_t y, int top, int bottom,
                      Run& run) {
  const uint8_t* code = f->pattern;
  for (int r = 0; r < top; ++r) code += 1 + *code;
  // Kept in locals: every byte stored into the buffer could otherwise alias the records.
  const int w = f->width;
  const int32_t stride = buff->width;
  const uint8_t* pix = f->data + static_cast<size_t>(top) * w;
  uint8_t* row = buff->offset[y + top];
  for (int r = top; r <= bottom; ++r, pix += w, row += stride) {
    uint8_t* out = row + x;
    const uint8_t* end = code + 1 + *code;
    ++code;
    int c = 0;
    while (code < end) {
      int n = *code & 0x0F;
      if (*code++ & 0x10) {
        n = gather_opaque(code, end, n);
        run(out + c, pix + c, n);
      }
      c += n;
    }
  }
}

template <class Run>
static void walk_whole(const sprite_data_rec* f, buffer_rec* buff, int32_t x, int32_t y, Run& run) {
  if (f->height > 0) walk_rows(f, buff, x, y, 0, f->height - 1, run);
}

// Frame columns first..last and rows top..bottom are visible. One instance per pair of cut
// side edges, so a frame that only loses rows runs the plain loop.
template <bool CutLeft, bool CutRight, class Run>
static void walk_clipped(const sprite_data_rec* f, buffer_rec* buff, int32_t x, int32_t y, int first, int last,
                         int top, int bottom, Run& run) {
  const int w = f->width;
  const int32_t stride = buff->width;
  const uint8_t* code = f->pattern;
  for (int r = 0; r < top; ++r) code += 1 + *code;
  const uint8_t* pix = f->data + static_cast<size_t>(top) * w;
  uint8_t* row = buff->offset[y + top];
  for (int r = top; r <= bottom; ++r, pix += w, row += stride) {
    const uint8_t* end = code + 1 + *code;
    ++code;
    int c = 0;
    if (CutLeft) {
      // Runs wholly left of the edge pass by their length alone.
      while (code < end && c + (*code & 0x0F) <= first) c += *code++ & 0x0F;
    }
    while (code < end) {
      int n = *code & 0x0F;
      if (*code++ & 0x10) {
        n = gather_opaque(code, end, n);
        const int from = CutLeft ? std::max(c, first) : c;
        const int to = CutRight ? std::min(c + n - 1, last) : c + n - 1;
        if (from <= to) run(row + (x + from), pix + from, to - from + 1);  // x may be negative
      }
      c += n;
      if (CutRight && c > last) break;
    }
    code = end;
  }
}

// The visible part of a frame placed at (x, y) in buff's clip rectangle; false when none is.
struct visible_part {
  int first, last, top, bottom;
};

static bool find_visible(const sprite_data_rec* f, const buffer_rec* buff, int32_t x, int32_t y, visible_part& v) {
  const int64_t w = f->width, h = f->height;
  if (x > buff->cx2 || x + w - 1 < buff->cx1 || y > buff->cy2 || y + h - 1 < buff->cy1) return false;
  v.first = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(buff->cx1) - x));
  v.last = static_cast<int>(std::min<int64_t>(w - 1, static_cast<int64_t>(buff->cx2) - x));
  v.top = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(buff->cy1) - y));
  v.bottom = static_cast<int>(std::min<int64_t>(h - 1, static_cast<int64_t>(buff->cy2) - y));
  return v.first <= v.last && v.top <= v.bottom;
}

template <class Run>
static void walk_visible(const sprite_data_rec* f, buffer_rec* buff, int32_t x, int32_t y, Run& run) {
  visible_part v;
  if (!find_visible(f, buff, x, y, v)) return;
  const bool cut_left = v.first > 0;
  const bool cut_right = v.last < f->width - 1;
  if (!cut_left && !cut_right)
    walk_rows(f, buff, x, y, v.top, v.bottom, run);
  else if (cut_left && !cut_right)
    walk_clipped<true, false>(f, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else if (!cut_left)
    walk_clipped<false, true>(f, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else
    walk_clipped<true, true>(f, buff, x, y, v.first, v.last, v.top, v.bottom, run);
}

// ---- Checks shared by the family -----------------------------------------------------------------------
//
// A validator's own trace lines show only at debug level 2 and in the report of a failure. Below
// level 2 the validators' tests run here first, and the validators themselves run, in their
// order, only when one of the tests fails or when their own trace entry would not fit on the
// stack, so that every failure (a full trace stack included) is reported exactly as ever while a
// sound call pays for one trace entry instead of five.

static inline bool validators_can_be_skipped() { return __zeq_debug_level != 2 && __zeq_stack_end < __zeq_trace_capacity; }

static inline bool frame_is_sound(const sprite_system* s, int32_t frame) {
  return frame >= 0 && frame < s->number_loaded && s->sprite_data && s->sprite_data[frame];
}

static inline bool buffer_is_sound(const buffer_rec* buff) { return buff && buff->buffer && buff->offset; }

// A sprite's record after the checks of draw, save and restore.
static sprite_record* checked_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  if (!validators_can_be_skipped() || !buffer_is_sound(buff) || !s || snum < 0 || snum >= s->no_sprites ||
      !frame_is_sound(s, s->sprites[snum]->frame)) {
    zeq_check_buffer(buff);
    zeq_check_sprite_system(s);
    zeq_check_sprite(s, snum);
    zeq_check_frame(s, s->sprites[snum]->frame);
  }
  return s->sprites[snum];
}

// Save and restore need the store that sprite_kill_buffers may have released.
static uint8_t* checked_store(sprite_record* r) {
  if (!r->buffer) zeq_exit(__zeq_err_nullparm);
  return r->buffer;
}

static const sprite_data_rec* checked_frame(sprite_system* s, int32_t frame, buffer_rec* buff) {
  if (!validators_can_be_skipped() || !buffer_is_sound(buff) || !s || !frame_is_sound(s, frame)) {
    zeq_check_buffer(buff);
    zeq_check_sprite_system(s);
    zeq_check_frame(s, frame);
  }
  return s->sprite_data[frame];
}

// ---- All sprites that are on --------------------------------------------------------------------------------

void buff_save_all_sprites(sprite_system* s, buffer_rec* buff) {
  ZEQ_TRACE("buff_save_all_sprites");
  zeq_check_buffer(buff);
  zeq_check_sprite_system(s);
  for (int32_t i = 0; i < s->no_sprites; ++i)
    if (s->active_sprites[i] == 1) buff_save_sprite(s, i, buff);
}

void buff_draw_all_sprites(sprite_system* s, buffer_rec* buff) {
  ZEQ_TRACE("buff_draw_all_sprites");
  zeq_check_buffer(buff);
  zeq_check_sprite_system(s);
  for (int32_t i = 0; i < s->no_sprites; ++i)
    if (s->active_sprites[i] == 1) buff_draw_sprite(s, i, buff);
}

void buff_rest_all_sprites(sprite_system* s, buffer_rec* buff) {
  ZEQ_TRACE("buff_rest_all_sprites");
  zeq_check_buffer(buff);
  zeq_check_sprite_system(s);
  for (int32_t i = 0; i < s->no_sprites; ++i)
    if (s->active_sprites[i] == 1) buff_rest_sprite(s, i, buff);
}

// ---- One sprite ------------------------------------------------------------------------------------------------

void buff_save_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  ZEQ_TRACE("buff_save_sprite");
  sprite_record* r = checked_sprite(s, snum, buff);
  save_run run{checked_store(r)};
  if (run.store) walk_visible(s->sprite_data[r->frame], buff, r->x, r->y, run);
}

void buff_save_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  ZEQ_TRACE("buff_save_spriteNC");
  sprite_record* r = checked_sprite(s, snum, buff);
  save_run run{checked_store(r)};
  if (run.store) walk_whole(s->sprite_data[r->frame], buff, r->x, r->y, run);
}

void buff_draw_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  ZEQ_TRACE("buff_draw_sprite");
  sprite_record* r = checked_sprite(s, snum, buff);
  draw_run run;
  walk_visible(s->sprite_data[r->frame], buff, r->x, r->y, run);
}

void buff_draw_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  ZEQ_TRACE("buff_draw_spriteNC");
  sprite_record* r = checked_sprite(s, snum, buff);
  draw_run run;
  walk_whole(s->sprite_data[r->frame], buff, r->x, r->y, run);
}

void buff_rest_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  ZEQ_TRACE("buff_rest_sprite");
  sprite_record* r = checked_sprite(s, snum, buff);
  rest_run run{checked_store(r)};
  if (run.store) walk_visible(s->sprite_data[r->frame], buff, r->x, r->y, run);
}

void buff_rest_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  ZEQ_TRACE("buff_rest_spriteNC");
  sprite_record* r = checked_sprite(s, snum, buff);
  rest_run run{checked_store(r)};
  if (run.store) walk_whole(s->sprite_data[r->frame], buff, r->x, r->y, run);
}

// ---- Any frame at any position ------------------------------------------------------------------------------------

void buff_stencil_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stencil_sprite");
  const sprite_data_rec* f = checked_frame(s, frame, buff);
  draw_run run;
  walk_visible(f, buff, x, y, run);
}

void buff_stencil_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stencil_spriteNC");
  const sprite_data_rec* f = checked_frame(s, frame, buff);
  draw_run run;
  walk_whole(f, buff, x, y, run);
}

// The stamp copies the frame's rectangle, transparent pixels too, without the code stream.
void buff_stamp_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stamp_sprite");
  const sprite_data_rec* f = checked_frame(s, frame, buff);
  visible_part v;
  if (!find_visible(f, buff, x, y, v)) return;
  const uint8_t* pix = f->data + static_cast<size_t>(v.top) * f->width + v.first;
  uint8_t* row = buff->offset[y + v.top];
  for (int r = v.top; r <= v.bottom; ++r, pix += f->width, row += buff->width)
    copy_run(row + (x + v.first), pix, v.last - v.first + 1);
}

void buff_stamp_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stamp_spriteNC");
  const sprite_data_rec* f = checked_frame(s, frame, buff);
  const uint8_t* pix = f->data;
  uint8_t* out = buff->offset[y] + x;
  for (int r = 0; r < f->height; ++r, pix += f->width, out += buff->width) copy_run(out, pix, f->width);
}
