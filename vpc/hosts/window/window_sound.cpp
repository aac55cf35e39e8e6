// The window's sound through SDL's audio device (window_sound.h).
#include "vpc/hosts/window/window_sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "vpc/hosts/host.h"

namespace vpc {

namespace {

constexpr int kDeviceFrames = 512;                       // 11.6 ms
constexpr size_t kTargetFrames = kAudioRate * 40 / 1000;  // the queue on average, about
constexpr double kSlackFrames = kAudioRate * 2 / 1000.0;  // a frame dropped or repeated a callback for each 2 ms of difference
constexpr double kMostAdjusted = 8;                       // frames, at most, a callback
constexpr size_t kMostFrames = kAudioRate * 150 / 1000;   // beyond this the oldest go: a runaway
constexpr double kAveraging = 1.0 / 32;                   // the average's weight of one callback
constexpr size_t kRingFrames = kAudioRate / 2;
constexpr size_t kSilentFrames = kAudioRate / 4;         // frames all zero in a row: the machine is silent

// ALSA's library writes lines of its own on stderr when it finds no card: they are held
// back while SDL looks for a device, so that the window says it in one line of its own.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

WindowSound::WindowSound(bool on, bool verbose) : verbose_(verbose) {
  if (!on) return;
  bool started = false;
  {
    QuietStderr quiet;
    started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  if (!started) {
    std::fprintf(stderr, "window: no sound (%s): the program plays on silently\n", SDL_GetError());
    return;
  }
  wake_ = SDL_CreateSemaphore(0);
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = static_cast<int>(kAudioRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kDeviceFrames;
  wanted.callback = &WindowSound::fill;
  wanted.userdata = this;
  if (wake_) {
    QuietStderr quiet;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);  // SDL converts to what the device takes
  }
  if (device_ == 0) {
    std::fprintf(stderr, "window: no sound device (%s): the program plays on silently\n", SDL_GetError());
    if (wake_) SDL_DestroySemaphore(wake_);
    wake_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  ring_.assign(kRingFrames * 2, 0);
  keep_audio();
  if (verbose_) std::fprintf(stderr, "window: sound through SDL's %s driver\n", SDL_GetCurrentAudioDriver());
}

WindowSound::~WindowSound() {
  if (device_ == 0) return;
  stop_waiting();
  SDL_CloseAudioDevice(device_);
  SDL_DestroySemaphore(wake_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (verbose_)
    std::fprintf(stderr, "window: sound: %llu underruns in %.1f s played, %.1f ms queued on average\n",
                 static_cast<unsigned long long>(underruns_by_last_take_),
                 static_cast<double>(played_.load()) / kAudioRate,
                 fills_ ? static_cast<double>(queued_total_) / static_cast<double>(fills_) * 1000.0 / kAudioRate : 0.0);
}

size_t WindowSound::queued() const {
  const size_t head = head_.load(std::memory_order_acquire), tail = tail_.load(std::memory_order_acquire);
  return (tail - head + ring_.size()) % ring_.size() / 2;
}

void WindowSound::push(const int16_t* samples, size_t count) {
  const size_t head = head_.load(std::memory_order_acquire);
  size_t tail = tail_.load(std::memory_order_relaxed);
  const size_t room = (head - tail - 2 + 2 * ring_.size()) % ring_.size();  // a frame stays free
  count = std::min(count - count % 2, room);
  for (size_t i = 0; i < count; ++i) {
    ring_[tail] = samples[i];
    tail = (tail + 1) % ring_.size();
  }
  tail_.store(tail, std::memory_order_release);
}

void WindowSound::push_silence(size_t frames) {
  static constexpr int16_t kZeros[256] = {};
  for (size_t left = 2 * frames; left > 0;) {
    const size_t n = std::min(left, std::size(kZeros));
    push(kZeros, n);
    left -= n;
  }
}

void WindowSound::stop_waiting() {
  stopping_.store(true, std::memory_order_release);
  SDL_SemPost(wake_);
}

void WindowSound::take(bool paused) {
  if (device_ == 0) return;
  taken_.clear();
  take_audio(taken_);
  underruns_by_last_take_ = underruns_.load();  // after the last, the program is ending: not a gap in play
  if (paused) {
    if (playing_) {
      stop_waiting();
      SDL_PauseAudioDevice(device_, 1);  // once it returns, the audio thread reads the queue no more
      stopping_.store(false);
      playing_ = false;
    }
    head_.store(0);
    tail_.store(0);
    silent_.store(false);
    zeros_ = 0;
    return;
  }
  const bool all_zero = std::all_of(taken_.begin(), taken_.end(), [](int16_t sample) { return sample == 0; });
  zeros_ = all_zero ? zeros_ + taken_.size() / 2 : 0;
  if (silent_.load()) {
    if (all_zero) return;  // still silent: the audio thread waits
    // The sound comes back behind the queue's usual silence, so it keeps its lag.
    if (const size_t have = queued(); have < kTargetFrames) push_silence(kTargetFrames - have);
    push(taken_.data(), taken_.size());
    silent_.store(false, std::memory_order_release);
    SDL_SemPost(wake_);
    return;
  }
  push(taken_.data(), taken_.size());
  if (playing_ && zeros_ >= kSilentFrames) silent_.store(true, std::memory_order_release);
  const size_t now_queued = queued();
  if (now_queued > kMostFrames) cut_.store(true, std::memory_order_release);
  if (!playing_ && now_queued >= kTargetFrames) {
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
}

void WindowSound::fill(void* self, Uint8* stream, int bytes) {
  static_cast<WindowSound*>(self)->fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

// On SDL's audio thread, with the device locked. The queue's level swings with the
// machine's lead on the host's clock (frames rendered ahead of their time, a picture's
// copy or an idle wait at once); its average over about a third of a second is held near
// 40 ms by frames dropped or repeated at a callback's start (one for each 2 ms it is off,
// eight at most), which follows the device's clock as it drifts from the host's. A queue
// that ran dry (the machine fell behind the host's clock: a stall, a loaded host) is one
// underrun: silence plays until the queue holds its 40 ms again, so that one stall
// costs one gap, not a gap a callback. A queue that ran dry because the machine is
// silent is no underrun: the thread waits here for the machine's next sound.
void WindowSound::fill(int16_t* out, size_t frames) {
  size_t head = head_.load(std::memory_order_relaxed);
  if (cut_.exchange(false, std::memory_order_acquire)) {  // a runaway: back to the target
    const size_t tail = tail_.load(std::memory_order_acquire);
    head = (tail + ring_.size() - kTargetFrames * 2) % ring_.size();
    head_.store(head, std::memory_order_release);
  }
  size_t have = queued();
  if (have == 0 && silent_.load(std::memory_order_acquire)) {
    while (silent_.load(std::memory_order_acquire) && !stopping_.load(std::memory_order_acquire))
      SDL_SemWait(wake_);
    std::memset(out, 0, frames * 4);
    last_[0] = last_[1] = 0;
    starved_ = false;
    fresh_ = true;
    return;
  }
  played_.fetch_add(frames, std::memory_order_relaxed);
  if (starved_ && have < kTargetFrames) {
    std::memset(out, 0, frames * 4);
    return;
  }
  if (starved_ || fresh_) average_ = static_cast<double>(have);
  starved_ = fresh_ = false;
  average_ += (static_cast<double>(have) - average_) * kAveraging;
  queued_total_ += have;
  ++fills_;
  const double off = average_ - static_cast<double>(kTargetFrames);
  const size_t adjust = static_cast<size_t>(std::min(kMostAdjusted, std::abs(off) / kSlackFrames));
  size_t at = 0;
  if (off > 0 && have > frames + adjust) {
    head = (head + 2 * adjust) % ring_.size();  // the oldest frames go
    have -= adjust;
  } else if (off < 0 && have >= frames) {
    for (; at < adjust; ++at) {  // the last one heard again
      out[2 * at] = last_[0];
      out[2 * at + 1] = last_[1];
    }
  }
  for (; at < frames && have > 0; ++at, --have) {
    out[2 * at] = last_[0] = ring_[head];
    out[2 * at + 1] = last_[1] = ring_[head + 1];
    head = (head + 2) % ring_.size();
  }
  head_.store(head, std::memory_order_release);
  if (at < frames) {
    std::memset(out + 2 * at, 0, (frames - at) * 4);
    last_[0] = last_[1] = 0;
    if (silent_.load(std::memory_order_acquire)) return;  // the machine fell silent: no gap in its sound
    underruns_.fetch_add(1, std::memory_order_relaxed);
    starved_ = true;
  }
}

}  // namespace vpc
