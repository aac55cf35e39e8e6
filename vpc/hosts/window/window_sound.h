// The window's sound: the machine's frames (host.h) played through SDL's audio device,
// fed at the window's polls from the machine's own time, so that sound and pictures
// keep together.
//
// The frames go into a queue that SDL's audio thread empties; playing starts once the
// queue holds 40 ms. Its level swings with the machine's lead on the host's clock (a
// picture's copy, an idle wait, rendered ahead at once); its average is held near 40 ms
// by frames dropped or repeated at a callback's start, which follows the device's own
// clock as it drifts from the host's (a runaway beyond 150 ms, an unthrottled machine,
// is cut back at once), so the sound heard lags the machine by the queue and the
// device's buffer of 512 frames (11.6 ms): about 52 ms. A callback that finds the
// queue empty while the machine runs counts an underrun and plays silence until the
// queue holds its 40 ms again; VPC_VERBOSE=1 reports them when the window closes.
// Paused, the device stops and the queue is emptied.
//
// While the machine is silent (a quarter of a second of frames that are all zero: the
// game, which plays nothing, or a program between its sounds) the window stops feeding
// the queue, and SDL's audio thread, once the queue has played out, waits for the
// machine's next sound instead of playing silence 86 times a second: a silent program
// costs its window no more with the sound on than with it off. The first frame that is
// not zero goes into the queue behind 40 ms of silence, so the sound comes with its
// usual lag.
//
// A machine without a sound device (a server, Xvfb without audio) plays on silently and
// says so in one line; so does VPC_SOUND=0, without the line.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace vpc {

class WindowSound {
 public:
  WindowSound(bool on, bool verbose);
  ~WindowSound();
  WindowSound(const WindowSound&) = delete;
  WindowSound& operator=(const WindowSound&) = delete;

  // At the window's poll: the frames rendered since the last, into the queue.
  void take(bool paused);

 private:
  static void fill(void* self, Uint8* stream, int bytes);
  void fill(int16_t* out, size_t frames);
  // The window's side: samples onto the queue's tail (what does not fit is let go).
  void push(const int16_t* samples, size_t count);
  void push_silence(size_t frames);
  size_t queued() const;  // frames
  // The audio thread runs on without waiting, until a pause or the close has it stopped.
  void stop_waiting();

  SDL_AudioDeviceID device_ = 0;
  SDL_sem* wake_ = nullptr;  // the audio thread's wait for the machine's sound
  bool verbose_ = false;
  std::vector<int16_t> taken_;
  // The queue: one writer (the window, at tail_), one reader (the audio thread, at
  // head_), in samples.
  std::vector<int16_t> ring_;
  std::atomic<size_t> head_{0}, tail_{0};
  std::atomic<bool> silent_{false};    // the machine is silent: nothing more comes for now
  std::atomic<bool> stopping_{false};  // a pause or the close: the audio thread does not wait
  std::atomic<bool> cut_{false};       // the queue ran away: it goes back to its target
  bool playing_ = false;  // the device runs
  size_t zeros_ = 0;      // frames of silence taken in a row
  // The audio thread's own.
  bool starved_ = false;  // the queue ran dry: silence until it is full again
  bool fresh_ = true;     // the next callback starts the average afresh
  int16_t last_[2] = {0, 0};
  double average_ = 0;    // the queue's level at the callbacks, averaged
  uint64_t queued_total_ = 0, fills_ = 0;
  // What the audio thread counts, for the window's report.
  std::atomic<uint64_t> underruns_{0}, played_{0};
  uint64_t underruns_by_last_take_ = 0;
};

}  // namespace vpc
