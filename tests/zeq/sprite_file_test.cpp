// The sprite file and the encoder: the byte layout, loading appended frames, saving,
// the elementary reader and writer, the encoder's rows, and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace's depth
#include "zeq/jio.h"
#include "zeq/sprite.h"
#include "zeq/spriteio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stream holding the bytes, positioned at its start.
FILE* stream_of(const Bytes& bytes) {
  // The temporary file opens for both writing and reading, and the caller owns the stream: whoever
  // asks for it must close it.
  FILE* fp = std::tmpfile();
  // An empty vector may hand out a null data pointer, so the write is skipped for it and the
  // stream stays at length zero.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), fp);
  // A stream that was just written must be repositioned before it is read, so this does more than
  // set the offset. The offset of 0 also matters to the test that later asks how far the loader
  // read.
  std::rewind(fp);
  return fp;
}

// Gives back the whole stream from its first byte, wherever it stood, and leaves it at its end.
// Flushing and rewinding first lets a stream that was just written be read.
Bytes contents_of(FILE* fp) {
  std::fflush(fp);
  std::rewind(fp);
  Bytes bytes;
  // The int keeps a byte of 0xFF apart from EOF; a char here could end the loop early on such a
  // byte.
  for (int c; (c = std::fgetc(fp)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

// One frame record in the file's layout.
void append_frame(Bytes& file, int w, int h, const Bytes& pixels, const Bytes& rects = {}) {
  // Both dimensions take one byte, so a value over 255 would wrap without notice.
  file.push_back(static_cast<uint8_t>(w));
  file.push_back(static_cast<uint8_t>(h));
  file.insert(file.end(), pixels.begin(), pixels.end());
  // The count is in rectangles of four bytes, so 8 bytes give 2. A length that is not a multiple
  // of four would put more bytes in the file than the count announces.
  file.push_back(static_cast<uint8_t>(rects.size() / 4));
  file.insert(file.end(), rects.begin(), rects.end());
}

// Builds a file of identical frames without rectangles. The count goes in low byte first: 258
// becomes 0x02, 0x01.
Bytes file_of_frames(int count, int w, int h, uint8_t colour) {
  Bytes file = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (int i = 0; i < count; ++i) append_frame(file, w, h, Bytes(w * h, colour));
  return file;
}

// Finds the length of a code stream by hopping from row header to row header: a header holds the
// number of codes that follow it in its row. For {1, 0x03, 1, 0x13} and two rows the steps are 2
// and 2, giving 4 bytes. The frame's height ends the walk, so it must agree with the stream.
Bytes pattern_of(const sprite_data_rec* f) {
  size_t size = 0;
  for (int r = 0, at = 0; r < f->height; ++r) {
    size += 1 + f->pattern[at];
    at += 1 + f->pattern[at];
  }
  return Bytes(f->pattern, f->pattern + size);
}

// Gives each test a fresh system of 2 sprites and 64 frame slots; several expected numbers below
// follow from these two values.
class SpriteFile : public ::testing::Test {
 protected:
  void SetUp() override { sys = sprite_init(2, 64); }
  void TearDown() override {
    sys = sprite_free(sys);
    // The debug level, trace depth and exit function are global, so they are put back here to keep
    // one test's settings out of the next.
    __zeq_debug_level = 0;
    __zeq_stack_end = 0;
    zeq_set_exit_function(nullptr);
  }
  // Loads from a temporary stream and closes it, so a test that needs the stream position
  // afterwards has to call sprite_load_fp itself. Without a second argument the fixture's system
  // is the target.
  uint8_t load(const Bytes& file, sprite_system* into = nullptr) {
    FILE* fp = stream_of(file);
    const uint8_t result = sprite_load_fp(fp, into ? into : sys);
    std::fclose(fp);
    return result;
  }
  // The informational lines a call prints at debug level 1.
  template <typename Call>
  static std::string lines_of(Call call) {
    // Level 1 gives the informational lines without the trace of calls that level 2 adds. It is
    // raised just around the call, so nothing else prints into the captured text.
    __zeq_debug_level = 1;
    testing::internal::CaptureStdout();
    call();
    __zeq_debug_level = 0;
    return testing::internal::GetCapturedStdout();
  }
  sprite_system* sys = nullptr;
};

// Two bytes of count (1), width 2, height 1, pixels 7 and 0, one rectangle, then its four bytes 0,
// 0, 2, 1: 2 + 2 + 2 + 1 + 4 = 11.
const Bytes eleven_byte_file = {0x01, 0x00, 0x02, 0x01, 0x07, 0x00, 0x01, 0x00, 0x00, 0x02, 0x01};

TEST_F(SpriteFile, ElevenByteFileLoadsOneFrameWithItsRectangle) {
  // An ASSERT, because the lines below follow pointers that exist after a successful load.
  ASSERT_EQ(load(eleven_byte_file), 0);
  ASSERT_EQ(sys->number_loaded, 1);
  const sprite_data_rec* f = sys->sprite_data[0];
  EXPECT_EQ(f->width, 2);
  EXPECT_EQ(f->height, 1);
  EXPECT_EQ(Bytes(f->data, f->data + 2), (Bytes{7, 0}));
  ASSERT_EQ(f->no_rects, 1);
  EXPECT_EQ(Bytes(f->rect_coords, f->rect_coords + 4), (Bytes{0, 0, 2, 1}));
  // The row has two codes. 0x11 is a run of one opaque pixel and 0x01 a run of one transparent
  // pixel: the low four bits hold the length and 0x10 marks opaque.
  EXPECT_EQ(pattern_of(f), (Bytes{2, 0x11, 0x01}));
  // Counts opaque pixels, not codes or area: of 7 and 0, one is opaque.
  EXPECT_EQ(sys->biggest_rle, 1);
}

TEST_F(SpriteFile, SavingWritesTheElevenByteFileAndTheCountLowByteFirst) {
  ASSERT_EQ(load(eleven_byte_file), 0);
  FILE* fp = std::tmpfile();
  int32_t written = 0;
  EXPECT_EQ(lines_of([&] { written = sprite_save_fp(fp, sys); }), "| 1 Sprites to write.\n");
  // The result 1 means success and is not a number of frames; the save of 258 frames below returns
  // 1 as well.
  EXPECT_EQ(written, 1);
  EXPECT_EQ(contents_of(fp), eleven_byte_file);
  std::fclose(fp);

  // The fixture's 64 slots are too few here. 258 is 0x0102, whose two bytes differ, so a swapped
  // byte order would show.
  sprite_system* many = sprite_init(1, 300);
  ASSERT_EQ(load(file_of_frames(258, 1, 1, 9), many), 0);
  fp = std::tmpfile();
  EXPECT_EQ(sprite_save_fp(fp, many), 1);
  const Bytes saved = contents_of(fp);
  EXPECT_EQ(saved[0], 0x02);
  EXPECT_EQ(saved[1], 0x01);
  EXPECT_EQ(saved, file_of_frames(258, 1, 1, 9));
  std::fclose(fp);
  sprite_free(many);
}

TEST_F(SpriteFile, SavedFramesLoadBackIdenticalCodeStreamsIncluded) {
  // The fixed seed gives the same frames on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  Bytes file = {5, 0};
  for (int i = 0; i < 5; ++i) {
    // Widths up to 90 need runs split at 15, while heights stay within the 64 rows that the loader
    // accepts.
    const int w = 1 + rng() % 90, h = 1 + rng() % 64;
    Bytes pixels(w * h);
    for (auto& p : pixels) p = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
    Bytes rects(4 * (rng() % 3));
    for (auto& b : rects) b = static_cast<uint8_t>(rng());
    append_frame(file, w, h, pixels, rects);
  }
  ASSERT_EQ(load(file), 0);
  const std::string name = testing::TempDir() + "sprites_round_trip.qlx";
  ASSERT_EQ(sprite_save(name.c_str(), sys), 1);
  // Five slots are exactly enough for the saved file, so this load also fills a system to its last
  // slot.
  sprite_system* again = sprite_init(1, 5);
  ASSERT_EQ(sprite_load(name.c_str(), again), 0);
  std::remove(name.c_str());
  for (int i = 0; i < 5; ++i) {
    const sprite_data_rec* a = sys->sprite_data[i];
    const sprite_data_rec* b = again->sprite_data[i];
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    EXPECT_EQ(Bytes(a->data, a->data + a->width * a->height), Bytes(b->data, b->data + b->width * b->height));
    ASSERT_EQ(a->no_rects, b->no_rects);
    EXPECT_EQ(Bytes(a->rect_coords, a->rect_coords + 4 * a->no_rects),
              Bytes(b->rect_coords, b->rect_coords + 4 * b->no_rects));
    // The file holds pixels but no codes, so equal streams mean that the encoder produced the same
    // result from the reloaded pixels.
    EXPECT_EQ(pattern_of(a), pattern_of(b));
  }
  EXPECT_EQ(sys->biggest_rle, again->biggest_rle);
  sprite_free(again);
}

TEST_F(SpriteFile, LoadsAppendAfterTheFramesAlreadyThere) {
  Bytes file = {2, 0};
  append_frame(file, 1, 1, {3});
  append_frame(file, 2, 1, {4, 4});
  ASSERT_EQ(load(file), 0);
  ASSERT_EQ(load(file), 0);
  ASSERT_EQ(sys->number_loaded, 4);
  EXPECT_EQ(sys->sprite_data[2]->data[0], 3);
  EXPECT_EQ(sys->sprite_data[3]->width, 2);
  // The second load of the same file must make its own frame records, not share those of the
  // first.
  EXPECT_NE(sys->sprite_data[0], sys->sprite_data[2]);
}

TEST_F(SpriteFile, EachFrameIsEncodedRightAfterItsRecordIsRead) {
  Bytes file = {2, 0};
  append_frame(file, 1, 1, {3});
  append_frame(file, 1, 1, {4}, {0, 0, 1, 1});
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  EXPECT_EQ(load(file), 0);
  __zeq_debug_level = 0;
  const std::string out = testing::internal::GetCapturedStdout();
  // The operations that sprite_load_fp calls itself, one step in.
  std::vector<std::string> called;
  // A line break followed by "| /" matches calls exactly one step in: deeper ones start with "| |
  // /", and the outermost call has no bar. Skipping four characters lands on the name.
  for (size_t at = 0; (at = out.find("\n| /", at)) != std::string::npos;) {
    at += 4;
    called.push_back(out.substr(at, out.find('\n', at) - at));
  }
  const std::string read = "jio_read_elementary_type";
  // A frame without rectangles takes three elementary reads: width, height and rectangle count. A
  // rectangle adds four, hence seven for frame 1. Pixels do not show up as elementary reads. The
  // frame checks and the resizing of the stores follow once both frames are encoded.
  const std::vector<std::string> expected = {
      "zeq_check_sprite_system", read,                                    // the count
      read, read, read, "generate_rle",                                   // frame 0
      read, read, read, read, read, read, read, "generate_rle",           // frame 1, one rectangle
      "zeq_check_frame", "zeq_check_frame", "sprite_optimise_mem"};
  EXPECT_EQ(called, expected) << out;
}

TEST_F(SpriteFile, TooManyFramesLeavesTheSystemAndStreamAlone) {
  // 60 frames plus 5 is one more than the 64 slots, the smallest excess. The 4 loaded at the end
  // fill the system exactly and must be accepted.
  ASSERT_EQ(load(file_of_frames(60, 1, 1, 1)), 0);
  FILE* fp = stream_of(file_of_frames(5, 1, 1, 2));
  uint8_t result = 0;
  const std::string out = lines_of([&] { result = sprite_load_fp(fp, sys); });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(out, "| 5 Sprites In File.\n| Too Many Frames (5).\n");
  // Just the two count bytes were consumed: the refusal comes before any frame record is read.
  EXPECT_EQ(std::ftell(fp), 2);
  std::fclose(fp);
  EXPECT_EQ(sys->number_loaded, 60);
  EXPECT_EQ(sys->sprite_data[60], nullptr);
  EXPECT_EQ(load(file_of_frames(4, 1, 1, 2)), 0);
  EXPECT_EQ(sys->number_loaded, 64);
}

TEST_F(SpriteFile, EmptyFileLoadsNothingButStillSizesTheStores) {
  // Starts at a value the test does not expect, so a call that never assigned it would fail the
  // check.
  uint8_t result = 9;
  // The saving is measured against a 64 x 64 store for each sprite: 2 * (4096 - 0) = 8192 when no
  // frame has an opaque pixel.
  const std::string out = lines_of([&] { result = load({0, 0}); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out,
            "| 0 Sprites In File.\n| 64 Frames Available.\n| | Biggest rle = 0\n"
            "| | Optimise memory saving = 8192\n");
  EXPECT_EQ(sys->number_loaded, 0);
}

TEST_F(SpriteFile, StoresAreSizedToTheFrameWithMostOpaquePixels) {
  Bytes file = {3, 0};
  append_frame(file, 10, 1, Bytes(10, 1));
  append_frame(file, 100, 3, Bytes(300, 1));
  append_frame(file, 40, 2, [] {
    Bytes p(80, 0);
    for (int i = 0; i < 40; ++i) p[2 * i] = 5;
    return p;
  }());
  ASSERT_EQ(load(file), 0);
  // The frames have 10, 300 and 40 opaque pixels. The third covers 80 pixels, but its transparent
  // half does not count.
  EXPECT_EQ(sys->biggest_rle, 300);
  sys->sprites[1]->buffer[299] = 1;  // the store holds 300 bytes (the sanitizer checks the bound)

  // A frame with more opaque pixels than a 64 x 64 store holds makes the saving negative.
  Bytes wide = {1, 0};
  // 6400 opaque pixels give 2 * (4096 - 6400) = -4608, so the saving has to be printed as a signed
  // number.
  append_frame(wide, 100, 64, Bytes(6400, 1));
  const std::string out = lines_of([&] { EXPECT_EQ(load(wide), 0); });
  EXPECT_NE(out.find("| | Biggest rle = 6400\n| | Optimise memory saving = -4608\n"), std::string::npos) << out;
  // Touches the last byte of the enlarged store, which shows that the second load resized it from
  // 300.
  sys->sprites[0]->buffer[6399] = 1;
}

TEST_F(SpriteFile, FrameOfWidth200LoadsAsSuch) {
  Bytes file = {1, 0};
  // 200 does not fit in a signed byte, so the width must be treated as unsigned throughout.
  append_frame(file, 200, 1, Bytes(200, 6));
  ASSERT_EQ(load(file), 0);
  EXPECT_EQ(sys->sprite_data[0]->width, 200);
  EXPECT_EQ(pattern_of(sys->sprite_data[0]).size(), 1u + 14u);  // 13 codes of 15 and one of 5
}

TEST_F(SpriteFile, NamesThatCannotBeOpenedGiveResultsNotAnEnd) {
  // The folder does not exist, so opening fails for writing as well as for reading.
  const std::string missing = testing::TempDir() + "no such folder/kelpo.qlx";
  uint8_t loaded = 0;
  const std::string out = lines_of([&] { loaded = sprite_load(missing.c_str(), sys); });
  EXPECT_EQ(loaded, 1);
  // The printed message is cut at 80 characters. The length of the temporary folder's name varies,
  // so the expected text is cut in the same way.
  EXPECT_EQ(out, "| " + (missing + ": File IO Error.").substr(0, 80) + "\n");
  EXPECT_EQ(sprite_save(missing.c_str(), sys), 0);
  // Null arguments end the program through the exit function, unlike a name that cannot be opened,
  // which comes back as 1 from loading and 0 from saving.
  EXPECT_EQ(exit_message_of([&] { sprite_load(nullptr, sys); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([&] { sprite_save(nullptr, sys); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([&] { sprite_load_fp(nullptr, sys); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([&] { sprite_load("x", nullptr); }), "NULL Parameter.");
}

TEST_F(SpriteFile, SavingStopsAtAMissingFrame) {
  ASSERT_EQ(load(file_of_frames(3, 1, 1, 8)), 0);
  // The pointer is kept and put back at the end, so that the fixture's teardown can still release
  // the frame.
  sprite_data_rec* kept = sys->sprite_data[1];
  sys->sprite_data[1] = nullptr;
  FILE* fp = std::tmpfile();
  EXPECT_EQ(sprite_save_fp(fp, sys), 0);
  // The count of 3 and the whole of frame 0 are already written when the gap is met: a failed save
  // leaves a partial file behind.
  EXPECT_EQ(contents_of(fp), (Bytes{3, 0, 1, 1, 8, 0}));
  std::fclose(fp);
  sys->sprite_data[1] = kept;
}

// ---- Elementary values ------------------------------------------------------------------------------

TEST(Elementary, ValuesAreLittleEndianAndBytesPastTheEndReadAs255) {
  FILE* fp = stream_of({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB, 0xCD});
  uint16_t two = 0;
  uint32_t four = 0;
  uint8_t one = 0;
  EXPECT_EQ(jio_read_elementary_type(fp, &two, 2), 1);
  EXPECT_EQ(jio_read_elementary_type(fp, &four, 4), 1);
  EXPECT_EQ(jio_read_elementary_type(fp, &one, 1), 1);
  EXPECT_EQ(two, 0x1234);
  EXPECT_EQ(four, 0x12345678u);
  EXPECT_EQ(one, 0xAB);
  EXPECT_EQ(jio_read_elementary_type(fp, &two, 2), 1);  // one byte left
  // The byte that is there, 0xCD, becomes the low half and the missing one reads as 0xFF. The call
  // still returned 1, so its result does not tell of a short read.
  EXPECT_EQ(two, 0xFFCD);
  std::fclose(fp);

  fp = std::tmpfile();
  const uint32_t value = 0x01020304;
  jio_write_elementary_type(fp, &value, 4);
  EXPECT_EQ(contents_of(fp), (Bytes{4, 3, 2, 1}));
  std::fclose(fp);
}

TEST(Elementary, BadSizesAndStreamErrorsAreFatal) {
  FILE* fp = std::tmpfile();
  uint32_t value = 0;
  // Pointer and stream are valid here, so the size alone, 3 and then 8, causes the failure.
  EXPECT_EQ(exit_message_of([&] { jio_read_elementary_type(fp, &value, 3); }), "File I/O Failure.");
  EXPECT_EQ(exit_message_of([&] { jio_write_elementary_type(fp, &value, 8); }), "File I/O Failure.");
  EXPECT_EQ(exit_message_of([&] { jio_read_elementary_type(nullptr, &value, 1); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([&] { jio_write_elementary_type(fp, nullptr, 1); }), "NULL Parameter.");
  std::fclose(fp);

  // Writing to a stream open only for reading sets its error indicator.
  const std::string name = testing::TempDir() + "sprites_read_only.qlx";
  // Creates an empty file first, since opening for reading fails if the name does not exist.
  std::fclose(std::fopen(name.c_str(), "wb"));
  fp = std::fopen(name.c_str(), "rb");
  EXPECT_EQ(exit_message_of([&] { jio_write_elementary_type(fp, &value, 2); }), "File I/O Failure.");
  std::fclose(fp);
  std::remove(name.c_str());
}

// ---- The encoder ---------------------------------------------------------------------------------------

TEST_F(SpriteFile, EncoderSplitsRowsIntoRunsOfAtMost15) {
  // Each case is a single row. Runs longer than 15 are split, because the length has four bits:
  // forty opaque pixels become 15 + 15 + 10, or 0x1F, 0x1F, 0x1A. The header counts codes, so that
  // row starts with 3.
  struct Case {
    const char* what;
    Bytes row;
    Bytes codes;  // the header first
  };
  auto concat = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"3 clear, 4 set, 13 clear", concat({Bytes(3, 0), Bytes(4, 9), Bytes(13, 0)}), {3, 0x03, 0x14, 0x0D}},
      {"forty set", Bytes(40, 9), {3, 0x1F, 0x1F, 0x1A}},
      {"twenty clear", Bytes(20, 0), {2, 0x0F, 0x05}},
      {"alternating", {5, 0, 5, 0}, {4, 0x11, 0x01, 0x11, 0x01}},
      {"one clear pixel", {0}, {1, 0x01}},
      {"one set pixel", {9}, {1, 0x11}},
      {"exactly 15 set then 15 clear", concat({Bytes(15, 1), Bytes(15, 0)}), {2, 0x1F, 0x0F}},
  };
  for (const Case& c : cases) {
    // Starts with every field zero, so the encoder sees no earlier pattern.
    sprite_data_rec f{};
    // The case is const while the frame needs a writable pointer, hence the copy. The vector keeps
    // ownership of the pixels, so the pattern is the one thing freed below.
    Bytes data = c.row;
    f.width = static_cast<uint8_t>(data.size());
    f.height = 1;
    f.data = data.data();
    generate_rle(sys, &f);
    EXPECT_EQ(pattern_of(&f), c.codes) << c.what;
    std::free(f.pattern);
  }
}

TEST_F(SpriteFile, EncoderGivesEveryRowItsOwnHeader) {
  Bytes data = {0, 0, 0, 7, 7, 7};  // 3 x 2
  sprite_data_rec f{};
  f.width = 3;
  f.height = 2;
  f.data = data.data();
  generate_rle(sys, &f);
  EXPECT_EQ(pattern_of(&f), (Bytes{1, 0x03, 1, 0x13}));
  // The encoder also raises the system's largest opaque count, which is taken over the whole
  // frame: 0 in the first row plus 3 in the second.
  EXPECT_EQ(sys->biggest_rle, 3);
  std::free(f.pattern);
}

// ---- Damaged files ---------------------------------------------------------------------------------------

class DamagedFile : public SpriteFile {
 protected:
  // The system as it is after loading `good`, to compare with after a refused load.
  void expect_unchanged(int frames, int biggest) {
    EXPECT_EQ(sys->number_loaded, frames);
    EXPECT_EQ(sys->biggest_rle, biggest);
    // Slots past the loaded frames must be null, so a refused load may not leave behind the frames
    // it had read before the damage.
    for (int i = frames; i < sys->no_frames; ++i) ASSERT_EQ(sys->sprite_data[i], nullptr) << i;
  }
};

TEST_F(DamagedFile, AFileCutAtAnyByteIsRefusedAndLeavesTheSystemAlone) {
  ASSERT_EQ(load(eleven_byte_file), 0);
  Bytes file = {2, 0};
  append_frame(file, 3, 2, {1, 0, 2, 0, 3, 0}, {0, 0, 3, 2});
  append_frame(file, 2, 2, {4, 4, 4, 4}, {1, 1, 2, 2, 0, 0, 1, 1});
  // Cuts of 0 and 1 fall inside the count, where missing bytes read as 255 and suggest a huge
  // number of frames; they must still be reported as damage. Cuts inside the second record come
  // after a complete first one, which has to be taken back.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    const Bytes part(file.begin(), file.begin() + cut);
    EXPECT_EQ(load(part), SPRITE_LOAD_DAMAGED) << "cut at " << cut;
    expect_unchanged(1, 1);
  }
  EXPECT_EQ(load(file), 0);
  // One frame from before and two from the uncut file, so the earlier refusals used up no slots.
  EXPECT_EQ(sys->number_loaded, 3);
}

TEST_F(DamagedFile, FramesOfNoPixelsOrOver64RowsAreRefused) {
  struct Case {
    int w, h;
  };
  // 65 is the first height over the limit, and the others cover a large height and a zero in
  // either or both dimensions.
  for (Case c : {Case{1, 65}, Case{3, 255}, Case{0, 4}, Case{4, 0}, Case{0, 0}}) {
    Bytes file = {2, 0};
    // A sound frame goes first, so the message must name frame 1 and the refusal must undo frame
    // 0.
    append_frame(file, 1, 1, {5});
    append_frame(file, c.w, c.h, Bytes(c.w * c.h, 5));
    std::string out;
    uint8_t result = 0;
    out = lines_of([&] { result = load(file); });
    EXPECT_EQ(result, SPRITE_LOAD_DAMAGED) << c.w << " x " << c.h;
    EXPECT_NE(out.find("Frame 1: Bad Size"), std::string::npos) << out;
    expect_unchanged(0, 0);
  }
  Bytes file = {1, 0};
  // Exactly 64 rows is the greatest height accepted.
  append_frame(file, 1, 64, Bytes(64, 5));
  EXPECT_EQ(load(file), 0);
}

TEST_F(DamagedFile, RandomBytesGiveAResultAndOnlySoundFrames) {
  std::mt19937 rng(11);
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    // Lengths run from 0 to 63, so some files are too short even for the count.
    Bytes file(rng() % 64);
    for (auto& b : file) b = static_cast<uint8_t>(rng());
    // A random 16-bit count nearly always exceeds the 8 slots and would be refused at once. Even
    // rounds use 0 to 3 instead.
    if (round % 2 == 0 && file.size() >= 2) file[1] = 0, file[0] %= 4;  // small counts, to reach the records
    // A new system for each round keeps frames from adding up and filling the slots.
    sprite_system* s = sprite_init(1, 8);
    const uint8_t result = load(file, s);
    EXPECT_TRUE(result == 0 || result == 2 || result == 3) << int(result);
    if (result == 0) ++loaded;
    for (int i = 0; i < s->number_loaded; ++i) {
      ASSERT_GE(s->sprite_data[i]->height, 1);
      ASSERT_LE(s->sprite_data[i]->height, 64);
      ASSERT_GE(s->sprite_data[i]->width, 1);
    }
    sprite_free(s);
  }
  // Guards against a loader that refuses everything, which would pass the checks above. Files with
  // a count of zero are among the successes.
  EXPECT_GT(loaded, 0);
}

}  // namespace
