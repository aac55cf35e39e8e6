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
#include <bit>  // std::endian: the codes are read as little-endian words
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>  // 16-byte moves
#endif

#include "zeq/jerror_private.h"
#include "zeq/sprite_private.h"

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

static inline void copy_run(uint8_t* dst, const uint8_t* src, int n) {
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

// ---- Finding a row's opaque runs ------------------------------------------------------------------------
//
// A row's codes are read eight at a time as one little-endian word: byte i is code i, its low
// nibble the length and its bit 4 the kind. Within the word the opaque codes form blocks of
// neighbouring bytes; each block is one run, whose first column is the sum of the lengths below
// it and whose length is the sum of the lengths in it. Sums of up to eight lengths of at most 15
// fit a byte, so one multiplication adds all eight bytes at once. A row of up to eight codes
// (a frame of up to 64 columns, or a wider one with long runs) thus costs no branch per code: one
// for a row with no opaque code, one for a row that is opaque from end to end, and one per run.
//
// Example: the row 0 0 0 7 7 7 7 and 13 zeros has the codes 03 14 0D, the word ..0D1403; the
// opaque bytes are 0x0000FF00, so the run starts at 3 (the length below it) and is 4 long.
//
// The words are read whole, so a word may take in bytes beyond the row's codes (the next rows'
// headers and codes) or before them (this row's header, earlier rows), never beyond the stream;
// the bytes that are not the row's are masked off. The stream is the row headers and the codes
// and nothing else, and a row of a frame at least one column wide has a header and at least
// one code, so after a row's codes come at least two bytes for each row below it.

static constexpr uint64_t bytes_of(uint8_t b) { return 0x0101010101010101ull * b; }

// The bytes of a word that hold the first n codes.
static constexpr uint64_t codes_mask[9] = {0,
                                           0xFFull,
                                           0xFFFFull,
                                           0xFFFFFFull,
                                           0xFFFFFFFFull,
                                           0xFFFFFFFFFFull,
                                           0xFFFFFFFFFFFFull,
                                           0xFFFFFFFFFFFFFFull,
                                           ~0ull};

static inline uint64_t load_word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The sum of the eight bytes of v, each at most 15.
static inline int byte_sum(uint64_t v) { return static_cast<int>((v * bytes_of(1)) >> 56); }

// The opaque codes' bytes of a word as 0xFF, its lengths as they are; both masked to the codes.
static inline uint64_t opaque_bytes(uint64_t word, uint64_t mask) { return ((word >> 4) & bytes_of(1) & mask) * 0xFF; }
static inline uint64_t code_lengths(uint64_t word, uint64_t mask) { return word & bytes_of(0x0F) & mask; }

// ---- Walking the frame ------------------------------------------------------------------------------------
//
// A frame placed with its top-left pixel at (x, y): columns first..last and rows top..bottom of
// it are visible. One instance per pair of cut side edges: a frame that loses no column runs
// without a single test of a column, as the unclipped forms do (they see the whole frame). The
// run's state (a store's position) goes in and out of the helpers by value, so that the row loop
// keeps it in a register: a byte stored into the buffer could, for all the compiler knows, change
// anything that lives in memory.

// Frame columns start to start + n - 1 of the row whose buffer pixels begin at out (column 0 of
// the frame) and whose frame pixels begin at pix, cut to the visible columns.
template <bool CutLeft, bool CutRight, class Run>
static inline void put_columns(Run& run, uint8_t* out, const uint8_t* pix, int start, int n, int first, int last) {
  if constexpr (!CutLeft && !CutRight) {
    run(out + start, pix + start, n);
  } else {
    const int from = CutLeft ? std::max(start, first) : start;
    const int to = CutRight ? std::min(start + n - 1, last) : start + n - 1;
    if (from <= to) run(out + from, pix + from, to - from + 1);  // out may lie left of the row
  }
}

// Every run among the codes of one word, `base` the column of its first code; gives the column
// after its last code.
template <bool CutLeft, bool CutRight, class Run>
static inline int put_word(Run& run, uint8_t* out, const uint8_t* pix, uint64_t word, uint64_t mask, int base,
                           int first, int last) {
  const uint64_t lengths = code_lengths(word, mask);
  for (uint64_t opaque = opaque_bytes(word, mask); opaque;) {
    const uint64_t lowest = opaque & (0 - opaque);
    const uint64_t above = opaque + lowest;  // the block's bytes carry out into the first after it
    put_columns<CutLeft, CutRight>(run, out, pix, base + byte_sum(lengths & (lowest - 1)),
                                   byte_sum(lengths & opaque & ~above), first, last);
    opaque &= above;
  }
  return base + byte_sum(lengths);
}

// The runs after a row's first, in a row of up to eight codes: rare, so kept out of the loop.
template <bool CutLeft, bool CutRight, class Run>
[[gnu::noinline]] static Run put_later_runs(Run run, uint8_t* out, const uint8_t* pix, uint64_t opaque,
                                            uint64_t lengths, int first, int last) {
  for (; opaque;) {
    const uint64_t lowest = opaque & (0 - opaque);
    const uint64_t above = opaque + lowest;
    put_columns<CutLeft, CutRight>(run, out, pix, byte_sum(lengths & (lowest - 1)),
                                   byte_sum(lengths & opaque & ~above), first, last);
    opaque &= above;
  }
  return run;
}

// A row of more than eight codes: whole words, then the word that ends with the last code.
template <bool CutLeft, bool CutRight, class Run>
[[gnu::noinline]] static Run put_long_row(Run run, uint8_t* out, const uint8_t* pix, const uint8_t* codes,
                                          int count, int first, int last) {
  int base = 0;
  for (; count > 8; codes += 8, count -= 8)
    base = put_word<CutLeft, CutRight>(run, out, pix, load_word(codes), ~0ull, base, first, last);
  put_word<CutLeft, CutRight>(run, out, pix, load_word(codes + count - 8) >> (8 * (8 - count)),
                              codes_mask[count], base, first, last);
  return run;
}

// A row whose word of codes would reach past both ends of the stream (a frame of a few small
// rows): code by code, neighbouring opaque codes gathered.
template <bool CutLeft, bool CutRight, class Run>
[[gnu::noinline]] static Run put_short_stream_row(Run run, uint8_t* out, const uint8_t* pix, const uint8_t* codes,
                                                  int count, int first, int last) {
  const uint8_t* const end = codes + count;
  int c = 0;
  while (codes < end) {
    int n = *codes & 0x0F;
    if (*codes++ & 0x10) {
      const int start = c;
      while (codes < end && (*codes & 0x10)) n += *codes++ & 0x0F;
      put_columns<CutLeft, CutRight>(run, out, pix, start, n, first, last);
    }
    c += n;
  }
  return run;
}

// One row of `count` codes at `codes`. Near the stream's end (Tail), `rows_after`
// rows follow, each of at least two bytes (a header and a code), and the stream begins at
// `stream`.
// The codes of the row above, if it was empty or one run, and that run: sprites' rows often
// repeat the row above them.
struct row_above {
  uint64_t word = ~0ull;  // matches no row: codes are at most 1Fh
  int start = 0, n = 0;
};

template <bool CutLeft, bool CutRight, bool Tail, class Run>
static inline void put_row(Run& run, row_above& last, uint8_t* out, const uint8_t* pix, const uint8_t* codes,
                           int count, int rows_after, const uint8_t* stream, int first, int last_column) {
  if (count > 8) {
    run = put_long_row<CutLeft, CutRight>(run, out, pix, codes, count, first, last_column);
    return;
  }
  uint64_t word;
  if (!Tail || count + 2 * rows_after >= 8) {
    word = load_word(codes);
  } else if ((codes - stream) + count >= 8) {
    word = load_word(codes + count - 8) >> (8 * (8 - count));
  } else {
    run = put_short_stream_row<CutLeft, CutRight>(run, out, pix, codes, count, first, last_column);
    return;
  }
  const uint64_t mask = codes_mask[count];
  word &= mask;
  if (word != last.word) {  // a row unlike the one above it: its run is found again
    last.word = word;
    uint64_t opaque = opaque_bytes(word, ~0ull);  // the word holds this row's codes alone now
    if (opaque == 0) {  // no opaque code
      last.n = 0;
      return;
    }
    // One sum for the columns before the first run and one for its length serve every row of
    // one run: an opaque row's run starts at 0 and spans the frame with no test of its own.
    const uint64_t lengths = code_lengths(word, ~0ull);
    const uint64_t lowest = opaque & (0 - opaque);
    const uint64_t above = opaque + lowest;  // the first block's bytes carry out past it
    last.start = byte_sum(lengths & (lowest - 1));
    last.n = byte_sum(lengths & opaque & ~above);
    opaque &= above;
    if (opaque) [[unlikely]] {  // more than one run: found again for each row
      last.word = ~0ull;
      put_columns<CutLeft, CutRight>(run, out, pix, last.start, last.n, first, last_column);
      run = put_later_runs<CutLeft, CutRight>(run, out, pix, opaque, lengths, first, last_column);
      return;
    }
  }
  if (last.n > 0) put_columns<CutLeft, CutRight>(run, out, pix, last.start, last.n, first, last_column);
}

template <bool CutLeft, bool CutRight, class Run>
static void walk_rows(const sprite_data_rec* f, buffer_rec* buff, int32_t x, int32_t y, int first, int last,
                      int top, int bottom, Run& caller_run) {
  const uint8_t* const stream = f->pattern;
  const uint8_t* code = stream;
  for (int r = 0; r < top; ++r) code += 1 + *code;
  // Kept in locals: every byte stored into the buffer could otherwise alias the records.
  const int w = f->width, h = f->height;
  const int32_t stride = buff->width;
  const uint8_t* pix = f->data + static_cast<size_t>(top) * w;
  uint8_t* out = buff->offset[y + top] + x;  // x may be negative: only visible columns are added to it
  if (w == 0) return;  // rows of no code, and no pixel
  Run run = caller_run;
  row_above above;
  // Rows with four rows below them have at least eight bytes of the stream after their codes.
  int r = top;
  for (const int roomy_end = std::min(bottom + 1, h - 4); r < roomy_end; ++r, pix += w, out += stride) {
    const uint8_t* const codes = code + 1;
    const int count = *code;
    code = codes + count;
    put_row<CutLeft, CutRight, false>(run, above, out, pix, codes, count, 0, stream, first, last);
  }
  for (; r <= bottom; ++r, pix += w, out += stride) {
    const uint8_t* const codes = code + 1;
    const int count = *code;
    code = codes + count;
    put_row<CutLeft, CutRight, true>(run, above, out, pix, codes, count, h - 1 - r, stream, first, last);
  }
  caller_run = run;
}

template <class Run>
static void walk_whole(const sprite_data_rec* f, buffer_rec* buff, int32_t x, int32_t y, Run& run) {
  if (f->height > 0) walk_rows<false, false>(f, buff, x, y, 0, f->width - 1, 0, f->height - 1, run);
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
[[gnu::noinline]] static void walk_clipped(const sprite_data_rec* f, buffer_rec* buff, int32_t x, int32_t y,
                                           Run& run) {
  visible_part v;
  if (!find_visible(f, buff, x, y, v)) return;
  const bool cut_left = v.first > 0;
  const bool cut_right = v.last < f->width - 1;
  if (!cut_left && !cut_right)
    walk_rows<false, false>(f, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else if (!cut_right)
    walk_rows<true, false>(f, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else if (!cut_left)
    walk_rows<false, true>(f, buff, x, y, v.first, v.last, v.top, v.bottom, run);
  else
    walk_rows<true, true>(f, buff, x, y, v.first, v.last, v.top, v.bottom, run);
}

// A frame wholly inside the clip rectangle is visible from end to end, as the unclipped forms
// see it; a frame of no rows is not visible anywhere.
template <class Run>
[[gnu::always_inline]] static inline void walk_visible(const sprite_data_rec* f, buffer_rec* buff, int32_t x,
                                                       int32_t y, Run& run) {
  const int64_t w = f->width, h = f->height;
  if (x >= buff->cx1 && y >= buff->cy1 && x + w - 1 <= buff->cx2 && y + h - 1 <= buff->cy2 && h > 0) [[likely]]
    walk_rows<false, false>(f, buff, x, y, 0, static_cast<int>(w) - 1, 0, static_cast<int>(h) - 1, run);
  else
    walk_clipped(f, buff, x, y, run);
}

// ---- Checks shared by the family -----------------------------------------------------------------------
//
// A validator's own trace lines show only at debug level 2 and in the report of a failure. Below
// level 2 the validators' tests run here first, and the validators themselves run, in their
// order, only when one of the tests fails or when their own trace entry would not fit on the
// stack, so that every failure (a full trace stack included) is reported exactly as ever while a
// sound call pays for one trace entry instead of five.

static inline bool frame_is_sound(const sprite_system* s, int32_t frame) {
  return frame >= 0 && frame < s->number_loaded && s->sprite_data && s->sprite_data[frame];
}

static inline bool buffer_is_sound(const buffer_rec* buff) { return buff && buff->buffer && buff->offset; }

// A sprite's record after the checks of draw, save and restore.
[[gnu::always_inline]] static inline sprite_record* checked_sprite(sprite_system* s, int32_t snum,
                                                                   buffer_rec* buff) {
  if (!__zeq_validator_unseen() || !buffer_is_sound(buff) || !s || snum < 0 || snum >= s->no_sprites ||
      !frame_is_sound(s, s->sprites[snum]->frame)) {
    zeq_check_buffer(buff);
    __zeq_check_sprite_system_inline(s);
    __zeq_check_sprite_inline(s, snum);
    __zeq_check_frame_inline(s, s->sprites[snum]->frame);
  }
  return s->sprites[snum];
}

// Save and restore need the store that sprite_kill_buffers may have released.
[[gnu::always_inline]] static inline uint8_t* checked_store(sprite_record* r) {
  if (!r->buffer) zeq_exit(__zeq_err_nullparm);
  return r->buffer;
}

[[gnu::always_inline]] static inline const sprite_data_rec* checked_frame(sprite_system* s, int32_t frame,
                                                                          buffer_rec* buff) {
  if (!__zeq_validator_unseen() || !buffer_is_sound(buff) || !s || !frame_is_sound(s, frame)) {
    zeq_check_buffer(buff);
    __zeq_check_sprite_system_inline(s);
    __zeq_check_frame_inline(s, frame);
  }
  return s->sprite_data[frame];
}

// ---- One sprite's draw, save or restore ---------------------------------------------------------------------
//
// Each runs quietly (sprite_private.h) when it can, else in full with the validators.

enum class sprite_op { save, draw, rest };

template <sprite_op Op, bool Clipped>
[[gnu::always_inline]] static inline void put_sprite(sprite_system* s, const sprite_record* r, uint8_t* store,
                                                     buffer_rec* buff) {
  const sprite_data_rec* f = s->sprite_data[r->frame];
  auto walk = [&](auto& run) {
    if constexpr (Clipped) walk_visible(f, buff, r->x, r->y, run);
    else walk_whole(f, buff, r->x, r->y, run);
  };
  if constexpr (Op == sprite_op::save) {
    save_run run{store};
    walk(run);
  } else if constexpr (Op == sprite_op::draw) {
    draw_run run;
    walk(run);
  } else {
    rest_run run{store};
    walk(run);
  }
}

template <sprite_op Op, bool Clipped>
[[gnu::noinline]] static void one_sprite_fully(sprite_system* s, int32_t snum, buffer_rec* buff, const char* name) {
  ZEQ_TRACE(name);
  sprite_record* r = checked_sprite(s, snum, buff);
  if constexpr (Op == sprite_op::draw) {
    put_sprite<Op, Clipped>(s, r, nullptr, buff);
  } else {
    uint8_t* store = checked_store(r);
    if (store) put_sprite<Op, Clipped>(s, r, store, buff);
  }
}

template <sprite_op Op, bool Clipped>
[[gnu::always_inline]] static inline void one_sprite(sprite_system* s, int32_t snum, buffer_rec* buff,
                                                     const char* name) {
  if (__zeq_quietly(name, [&] {
        if (!buffer_is_sound(buff) || !s || snum < 0 || snum >= s->no_sprites) return false;
        const sprite_record* r = s->sprites[snum];
        if (!frame_is_sound(s, r->frame) || (Op != sprite_op::draw && !r->buffer)) return false;
        put_sprite<Op, Clipped>(s, r, r->buffer, buff);
        return true;
      })) [[likely]]
    return;
  one_sprite_fully<Op, Clipped>(s, snum, buff, name);
}

// ---- All sprites that are on --------------------------------------------------------------------------------
//
// Below level 2, with room on the trace for each sprite's call and its validators, on a sound
// buffer and system, a sprite that passes its own tests changes nothing that those findings rest
// on: its walk writes pixels and its store, never the trace, the buffer's or the system's record.
// So the sprites are then taken in one loop that makes only each sprite's own tests, its call's
// entry pushed around them and its work; the first sprite that fails one goes the full way, and
// so do all after it.

template <sprite_op Op>
[[gnu::always_inline]] static inline void all_sprites(sprite_system* s, buffer_rec* buff, const char* name) {
  int32_t i = 0;
  if (__zeq_trace_silent_for(1) && buffer_is_sound(buff) && s && s->sprite_data) [[likely]] {
    // The operation's own validators pass unseen.
    const int32_t depth = __zeq_stack_end;
    const int32_t count = s->no_sprites, loaded = s->number_loaded;
    const uint8_t* const on = s->active_sprites;
    sprite_record* const* const sprites = s->sprites;
    sprite_data_rec* const* const frames = s->sprite_data;
    for (; i < count; ++i) {
      if (on[i] != 1) continue;
      __zeq_quiet_push(depth, name);
      const sprite_record* r = sprites[i];
      const int32_t frame = r->frame;
      if (frame < 0 || frame >= loaded || !frames[frame] || (Op != sprite_op::draw && !r->buffer)) [[unlikely]] {
        __zeq_quiet_pop(depth);
        break;
      }
      put_sprite<Op, true>(s, r, r->buffer, buff);
      __zeq_quiet_pop(depth);
    }
  } else {
    zeq_check_buffer(buff);
    __zeq_check_sprite_system_inline(s);
  }
  for (; i < s->no_sprites; ++i)
    if (s->active_sprites[i] == 1) one_sprite<Op, true>(s, i, buff, name);
}

void buff_save_all_sprites(sprite_system* s, buffer_rec* buff) {
  ZEQ_TRACE("buff_save_all_sprites");
  all_sprites<sprite_op::save>(s, buff, "buff_save_sprite");
}

void buff_draw_all_sprites(sprite_system* s, buffer_rec* buff) {
  ZEQ_TRACE("buff_draw_all_sprites");
  all_sprites<sprite_op::draw>(s, buff, "buff_draw_sprite");
}

void buff_rest_all_sprites(sprite_system* s, buffer_rec* buff) {
  ZEQ_TRACE("buff_rest_all_sprites");
  all_sprites<sprite_op::rest>(s, buff, "buff_rest_sprite");
}

// ---- One sprite ------------------------------------------------------------------------------------------------

void buff_save_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::save, true>(s, snum, buff, "buff_save_sprite");
}

void buff_save_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::save, false>(s, snum, buff, "buff_save_spriteNC");
}

void buff_draw_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::draw, true>(s, snum, buff, "buff_draw_sprite");
}

void buff_draw_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::draw, false>(s, snum, buff, "buff_draw_spriteNC");
}

void buff_rest_sprite(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::rest, true>(s, snum, buff, "buff_rest_sprite");
}

void buff_rest_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff) {
  one_sprite<sprite_op::rest, false>(s, snum, buff, "buff_rest_spriteNC");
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
