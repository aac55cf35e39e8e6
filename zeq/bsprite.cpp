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
#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>  // 16-byte moves
#endif

#include "zeq/jerror_private.h"
#include "zeq/sprite_runs_cache_private.h"

// ---- Copying runs ---------------------------------------------------------------------------------
//
// Neighbouring opaque codes are contiguous in the frame and in the buffer, so a row's opaque
// codes are gathered into one run and copied at once. Source and destination never overlap.
// A run is copied exactly, as a few fixed-size moves that may overlap each other inside the
// run, chosen by its length class: nothing outside the run is read or written, so a run at
// the end of a row, of the frame or of a store never reaches past it.

#ifdef __SSE2__
using chunk16 = __m128i;
static inline chunk16 load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
static inline void store16(uint8_t* p, chunk16 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#else
struct chunk16 {
  uint8_t bytes[16];
};
static inline chunk16 load16(const uint8_t* p) {
  chunk16 v;
  std::memcpy(v.bytes, p, 16);
  return v;
}
static inline void store16(uint8_t* p, const chunk16& v) { std::memcpy(p, v.bytes, 16); }
#endif

template <class T>
static inline void copy_pair(uint8_t* dst, const uint8_t* src, int n) {  // n from sizeof(T) to 2 sizeof(T)
  T head, tail;
  std::memcpy(&head, src, sizeof(T));
  std::memcpy(&tail, src + n - sizeof(T), sizeof(T));
  std::memcpy(dst, &head, sizeof(T));
  std::memcpy(dst + n - sizeof(T), &tail, sizeof(T));
}

[[gnu::always_inline]] static inline void copy_run(uint8_t* dst, const uint8_t* src, int n) {
  if (n > 16) {
    if (n <= 32) {
      const chunk16 head = load16(src), tail = load16(src + n - 16);
      store16(dst, head);
      store16(dst + n - 16, tail);
    } else if (n <= 64) {
      const chunk16 a = load16(src), b = load16(src + 16), c = load16(src + n - 32), d = load16(src + n - 16);
      store16(dst, a);
      store16(dst + 16, b);
      store16(dst + n - 32, c);
      store16(dst + n - 16, d);
    } else {
      const chunk16 tail = load16(src + n - 16);
      uint8_t* const tail_dst = dst + n - 16;
      for (; n > 16; dst += 16, src += 16, n -= 16) store16(dst, load16(src));
      store16(tail_dst, tail);
    }
  } else if (n >= 8) {
    copy_pair<uint64_t>(dst, src, n);
  } else if (n >= 4) {
    copy_pair<uint32_t>(dst, src, n);
  } else if (n >= 2) {
    copy_pair<uint16_t>(dst, src, n);
  } else if (n == 1) {
    *dst = *src;
  }
}

// What an opaque run does: given the buffer pixels it covers, the frame pixels under it, and its
// length.
struct draw_run {
  [[gnu::always_inline]] void operator()(uint8_t* out, const uint8_t* pix, int n) const { copy_run(out, pix, n); }
};
struct save_run {
  uint8_t* store;
  [[gnu::always_inline]] void operator()(uint8_t* out, const uint8_t*, int n) {
    copy_run(store, out, n);
    store += n;
  }
};
struct rest_run {
  const uint8_t* store;
  [[gnu::always_inline]] void operator()(uint8_t* out, const uint8_t*, int n) {
    copy_run(out, store, n);
    store += n;
  }
};

// ---- Walking the frame ------------------------------------------------------------------------------------
//
// A frame placed with its top-left pixel at (x, y): columns first..last and rows top..bottom of
// it are visible. One instance per pair of cut side edges: a frame that loses no column runs
// without a single test of a column, as the unclipped forms do (they see the whole frame). The
// run's state (a store's position) goes in and out of the helpers by value, so that the walk
// keeps it in a register: a byte stored into the buffer could, for all the compiler knows, change
// anything that lives in memory.
//
// The runs come from the cache of decoded runs (sprite_runs_cache_private.h), all the visible
// rows' runs one after the other, so a run costs its copy and little more: no code is read, and
// no branch is taken per row. A frame the cache has no entry for is walked code by code.
//
// The walk's helpers and the copies are always inlined: GCC's flatten (on the public members
// below) makes them one with the member, clang's stops at the first call, which in the web
// build cost a sprite's draw a call per run.

// A frame to walk: frame number `number` of system s, whose record is f.
struct placed_frame {
  const sprite_system* s;
  int32_t number;
  const sprite_data_rec* f;
};

// Frame columns start to start + n - 1 of the row whose buffer pixels begin at out (column 0 of
// the frame) and whose frame pixels begin at pix, cut to the visible columns.
template <bool CutLeft, bool CutRight, class Run>
[[gnu::always_inline]] static inline void put_columns(Run& run, uint8_t* out, const uint8_t* pix, int start, int n,
                                                     int first, int last) {
  if constexpr (!CutLeft && !CutRight) {
    run(out + start, pix + start, n);
  } else {
    const int from = CutLeft ? std::max(start, first) : start;
    const int to = CutRight ? std::min(start + n - 1, last) : start + n - 1;
    if (from <= to) run(out + from, pix + from, to - from + 1);  // out may lie left of the row
  }
}

// Rows top..bottom from their codes, neighbouring opaque codes gathered into one run.
template <bool CutLeft, bool CutRight, class Run>
[[gnu::noinline]] static Run walk_codes(Run run, const sprite_data_rec* f, uint8_t* out, ptrdiff_t stride,
                                        int first, int last, int top, int bottom) {
  const uint8_t* code = f->pattern;
  for (int r = 0; r < top; ++r) code += 1 + *code;
  const uint8_t* pix = f->data + static_cast<size_t>(top) * f->width;
  for (int r = top; r <= bottom; ++r, pix += f->width, out += stride) {
    const uint8_t* const end = code + 1 + *code;
    __zeq_row_runs(code + 1, end, [&](size_t start, size_t n) {
      put_columns<CutLeft, CutRight>(run, out, pix, static_cast<int>(start), static_cast<int>(n), first, last);
    });
    code = end;
  }
  return run;
}

template <bool CutLeft, bool CutRight, class Run>
[[gnu::always_inline]] static inline void walk_rows(placed_frame p, buffer_rec* buff, int32_t x, int32_t y, int first,
                                                   int last, int top, int bottom, Run& caller_run) {
  const sprite_data_rec* f = p.f;
  if (f->width == 0) return;  // rows of no code, and no pixel
  uint8_t* const out = buff->offset[y + top] + x;  // x may be negative: only visible columns are added to it
  const ptrdiff_t stride = buff->width;
  Run run = caller_run;
  if (const sprite_decoded_runs* d = __zeq_runs_of(p.s, p.number, f)) {
    const uint8_t* const pix = f->data;
    const frame_run* k = d->run() + d->row_first()[top];
    const frame_run* const end = d->run() + d->row_first()[bottom + 1];
    for (; k < end; ++k) {
      const frame_run at = *k;
      put_columns<CutLeft, CutRight>(run, out + (at.row - top) * stride, pix + (at.pixel - at.column), at.column,
                                     at.length, first, last);
    }
  } else {
    run = walk_codes<CutLeft, CutRight>(run, f, out, stride, first, last, top, bottom);
  }
  caller_run = run;
}

template <class Run>
static void walk_whole(placed_frame p, buffer_rec* buff, int32_t x, int32_t y, Run& run) {
  if (p.f->height > 0) walk_rows<false, false>(p, buff, x, y, 0, p.f->width - 1, 0, p.f->height - 1, run);
}

// The visible part of a frame placed at (x, y) in buff's clip rectangle; false when none is.
// The edges' distances from the position are taken 64 bits wide, so that a position far off
// the buffer cannot overflow them. A frame wholly outside the clip rectangle, on any side,
// has its first visible column after its last or its top visible row below its bottom.
struct visible_part {
  int first, last, top, bottom;
};

[[gnu::always_inline]] static inline bool find_visible(const sprite_data_rec* f, const buffer_rec* buff, int32_t x,
                                                       int32_t y, visible_part& v) {
  const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(buff->cx1) - x);
  const int64_t last = std::min<int64_t>(f->width - 1, static_cast<int64_t>(buff->cx2) - x);
  const int64_t top = std::max<int64_t>(0, static_cast<int64_t>(buff->cy1) - y);
  const int64_t bottom = std::min<int64_t>(f->height - 1, static_cast<int64_t>(buff->cy2) - y);
  if (first > last || top > bottom) return false;
  v = {static_cast<int>(first), static_cast<int>(last), static_cast<int>(top), static_cast<int>(bottom)};
  return true;
}

// A frame that crosses an edge of the clip rectangle is the rarer case: its clipping and row
// loops stay out of the callers, which then keep only what a frame wholly inside needs.
template <class Run>
[[gnu::noinline]] static void walk_clipped(placed_frame p, buffer_rec* buff, int32_t x, int32_t y, Run& run) {
  visible_part v;
  if (!find_visible(p.f, buff, x, y, v)) return;
  const bool cut_left = v.first > 0;
  const bool cut_right = v.last < p.f->width - 1;
  if (!cut_left && !cut_right)
    walk_rows<false, false>(p, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else if (!cut_right)
    walk_rows<true, false>(p, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else if (!cut_left)
    walk_rows<false, true>(p, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else
    walk_rows<true, true>(p, buff, x, y, v.first, v.last, v.top, v.bottom, run);
}

// A frame wholly inside the clip rectangle is visible from end to end, as the unclipped forms
// see it; a frame of no rows is not visible anywhere.
template <class Run>
[[gnu::always_inline]] static inline void walk_visible(placed_frame p, buffer_rec* buff, int32_t x, int32_t y,
                                                       Run& run) {
  const int64_t w = p.f->width, h = p.f->height;
  if (x >= buff->cx1 && y >= buff->cy1 && x + w - 1 <= buff->cx2 && y + h - 1 <= buff->cy2 && h > 0) [[likely]]
    walk_rows<false, false>(p, buff, x, y, 0, static_cast<int>(w) - 1, 0, static_cast<int>(h) - 1, run);
  else
    walk_clipped(p, buff, x, y, run);
}

// ---- One sprite's draw, save or restore ---------------------------------------------------------------------
//
// Each operation is written once: its trace entry, its checks in their order, its work. The
// all-sprites operations run it for each sprite that is on, inline.

enum class sprite_op { save, draw, rest };

template <sprite_op Op, bool Clipped>
[[gnu::always_inline]] static inline void one_sprite(sprite_system* s, int32_t snum, buffer_rec* buff,
                                                     const char* name) {
  ZEQ_TRACE(name);
  if (!__zeq_buffer_passes(buff) || !__zeq_sprite_system_passes(s) || !__zeq_sprite_passes(s, snum)) return;
  sprite_record* r = s->sprites[snum];
  if (!__zeq_frame_passes(s, r->frame)) return;
  const placed_frame p{s, r->frame, s->sprite_data[r->frame]};
  auto walk = [&](auto& run) {
    if constexpr (Clipped) walk_visible(p, buff, r->x, r->y, run);
    else walk_whole(p, buff, r->x, r->y, run);
  };
  if constexpr (Op == sprite_op::draw) {
    draw_run run;
    walk(run);
  } else {
    // Save and restore need the store that sprite_kill_buffers may have released.
    uint8_t* store = r->buffer;
    if (!__zeq_require(store != nullptr, __zeq_err_nullparm)) return;
    if constexpr (Op == sprite_op::save) {
      save_run run{store};
      walk(run);
    } else {
      rest_run run{store};
      walk(run);
    }
  }
}

// ---- All sprites that are on --------------------------------------------------------------------------------

template <sprite_op Op>
[[gnu::always_inline]] static inline void all_sprites(sprite_system* s, buffer_rec* buff, const char* all_name,
                                                      const char* name) {
  ZEQ_TRACE(all_name);
  if (!__zeq_buffer_passes(buff) || !__zeq_sprite_system_passes(s)) return;
  // A sprite whose own checks fail is left out, and the others are done.
  for (int32_t i = 0; i < s->no_sprites; ++i)
    if (s->active_sprites[i] == 1) one_sprite<Op, true>(s, i, buff, name);
}

// Each public member has the walk of an uncut frame made part of it (flatten): for a frame of a
// few rows the call and the walk's own way in and out cost as much as a row's copies.
[[gnu::flatten]] void buff_save_all_sprites(sprite_system* s, buffer_rec* buff) {
  all_sprites<sprite_op::save>(s, buff, "buff_save_all_sprites", "buff_save_sprite");
}

[[gnu::flatten]] void buff_draw_all_sprites(sprite_system* s, buffer_rec* buff) {
  all_sprites<sprite_op::draw>(s, buff, "buff_draw_all_sprites", "buff_draw_sprite");
}

[[gnu::flatten]] void buff_rest_all_sprites(sprite_system* s, buffer_rec* buff) {
  all_sprites<sprite_op::rest>(s, buff, "buff_rest_all_sprites", "buff_rest_sprite");
}

// ---- One sprite (flattened as the all-sprites members are) ------------------------------------------------------

[[gnu::flatten]] void buff_save_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::save, true>(s, snum, buff, "buff_save_sprite");
}

[[gnu::flatten]] void buff_save_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::save, false>(s, snum, buff, "buff_save_spriteNC");
}

[[gnu::flatten]] void buff_draw_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::draw, true>(s, snum, buff, "buff_draw_sprite");
}

[[gnu::flatten]] void buff_draw_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::draw, false>(s, snum, buff, "buff_draw_spriteNC");
}

[[gnu::flatten]] void buff_rest_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::rest, true>(s, snum, buff, "buff_rest_sprite");
}

[[gnu::flatten]] void buff_rest_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::rest, false>(s, snum, buff, "buff_rest_spriteNC");
}

// ---- Any frame at any position ------------------------------------------------------------------------------------

// The checks of a stencil or a stamp: whether they passed, and then the frame.
[[nodiscard, gnu::always_inline]] static inline bool checked_frame(const sprite_system* s, int32_t frame,
                                                                   const buffer_rec* buff, placed_frame& p) {
  if (!__zeq_buffer_passes(buff) || !__zeq_sprite_system_passes(s) || !__zeq_frame_passes(s, frame)) return false;
  p = {s, frame, s->sprite_data[frame]};
  return true;
}

void buff_stencil_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stencil_sprite");
  placed_frame p;
  if (!checked_frame(s, frame, buff, p)) return;
  draw_run run;
  walk_visible(p, buff, x, y, run);
}

void buff_stencil_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stencil_spriteNC");
  placed_frame p;
  if (!checked_frame(s, frame, buff, p)) return;
  draw_run run;
  walk_whole(p, buff, x, y, run);
}

// The stamp copies the frame's rectangle, transparent pixels too, without the code stream.
void buff_stamp_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stamp_sprite");
  placed_frame p;
  if (!checked_frame(s, frame, buff, p)) return;
  const sprite_data_rec* f = p.f;
  visible_part v;
  if (!find_visible(f, buff, x, y, v)) return;
  const uint8_t* pix = f->data + static_cast<size_t>(v.top) * f->width + v.first;
  uint8_t* row = buff->offset[y + v.top];
  for (int r = v.top; r <= v.bottom; ++r, pix += f->width, row += buff->width)
    copy_run(row + (x + v.first), pix, v.last - v.first + 1);
}

void buff_stamp_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y) {
  ZEQ_TRACE("buff_stamp_spriteNC");
  placed_frame p;
  if (!checked_frame(s, frame, buff, p)) return;
  const sprite_data_rec* f = p.f;
  const uint8_t* pix = f->data;
  uint8_t* out = buff->offset[y] + x;
  for (int r = 0; r < f->height; ++r, pix += f->width, out += buff->width) copy_run(out, pix, f->width);
}
