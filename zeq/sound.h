/** \file
 * Sound: a Sound Blaster 16's eight voices mixed by the library, WAV samples, and a tone
 * on the PC speaker.
 *
 * \code
 * int device = sound_init();                    // SOUND_BLASTER, SOUND_SPEAKER or SOUND_NONE
 * sound_sample* bang = NULL;
 * if (sound_load_wav("bang.wav", &bang) != WAV_OK) bang = NULL;
 * ...
 * if (device == SOUND_BLASTER && bang)
 *   sound_play(bang, 255, 128, 0);              // full volume, centred, once
 * else
 *   sound_tone(440, 100000);                    // A above middle C for 0.1 s
 * ...
 * bang = sound_free_sample(bang);               // null
 * sound_closedown();
 * \endcode
 *
 * sound_init() looks for a card as a DOS program of its time did: the BLASTER setting of
 * the DOS environment ("A220 I5 D1 H5 T6": port 220h, IRQ 5, DMA 1 and 5, a Sound
 * Blaster 16), the DSP's reset and its version (4 or later). With one, it takes a DMA
 * buffer of DOS memory and sets the card playing it over and over, 16-bit stereo at
 * 44100 frames a second, in two halves of 512 frames (11.6 ms each); at the end of each
 * half the card's interrupt comes and the library's handler mixes the voices into the
 * half just played. So a voice started now is heard within about 12 to 24 ms. Without a
 * card the PC speaker plays tones (sound_tone()); without a speaker there is no sound,
 * and every operation does nothing but what its description says.
 *
 * A **voice** plays one sample from its start to its end (or over and over, looped), at
 * the sample's own rate: a sample of 22050 frames a second plays each of its frames for
 * two of the mixer's. Its **volume** is 0 (silent) to 255 (the sample as it is); its
 * **pan** 0 (left only) to 255 (right only), 128 the centre, where both sides play at the
 * voice's volume: towards a side the other falls off in a straight line. Each mixed
 * sample is the voice's sample times its side's gain in 256ths (volume 255 at the
 * centre is 256), rounded down; the voices' samples are added and the sum clipped to 16
 * bits. Eight voices play at once (#SOUND_VOICES).
 *
 * Samples come from malloc() and are the caller's (sound_free_sample()). The loaders
 * give a result code and never end the program for a file's contents. Operations that
 * take a sample end the program with "NULL Parameter." when it is missing; those that
 * take a voice number end it with "Invalid voice number" when it is not 0 to 7. sound_init(),
 * the loaders, sound_play(), sound_stop(), sound_stop_all() and sound_tone() are traced;
 * sound_closedown(), which the fatal-exit path and the signal handlers call as they
 * restore the keyboard and the mouse, and the readers are not. No operation needs the
 * screen.
 */
#ifndef ZEQ_SOUND_H
#define ZEQ_SOUND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The voices mixed at once. */
#define SOUND_VOICES 8
/** The mixer's frames a second, with a card. */
#define SOUND_RATE 44100

/** What sound_init() found. */
enum zeq_sound_device {
  SOUND_NONE = 0,     /**< no sound at all */
  SOUND_SPEAKER = 1,  /**< the PC speaker only: tones */
  SOUND_BLASTER = 2   /**< a Sound Blaster 16: samples on eight voices, and the speaker's tones */
};

/** What a WAV loader gives. */
enum zeq_wav_result {
  WAV_OK = 0,           /**< loaded */
  WAV_CANNOT_OPEN = 1,  /**< the file cannot be opened or read */
  WAV_NOT_WAV = 2,      /**< not a RIFF WAVE file, or one without its format before its samples */
  WAV_UNSUPPORTED = 3,  /**< a WAV file, but not 8- or 16-bit PCM, mono or stereo, 4000 to 48000 Hz */
  WAV_TRUNCATED = 4,    /**< it ends before its samples do */
  WAV_NO_MEMORY = 5     /**< the memory for its samples cannot be had */
};

/** A sample: 16-bit frames at a rate of its own. */
typedef struct sound_sample {
  int16_t* data;      /**< the frames, left and right one after the other when stereo */
  uint32_t frames;    /**< frames in data, at least 1 */
  uint32_t rate;      /**< frames a second, 4000 to 48000 */
  int32_t channels;   /**< 1 (mono) or 2 (stereo) */
} sound_sample;

/* ---- Setting up and closing down ---------------------------------------------------------- */

/** Finds the machine's sound and sets it up: the card (its DSP reset, the DMA buffer, its
 * interrupt, its mixer's master and voice volumes at their highest), else the speaker.
 * Calling it again gives what the first call found.
 *
 * \return #SOUND_BLASTER, #SOUND_SPEAKER or #SOUND_NONE
 *
 * \diag "Sound Blaster at 220h, IRQ 5, DMA 5, DSP 4.05." (its own values), "PC speaker
 * only.", or "No sound." at a non-zero debug level.
 * \traced
 */
int sound_init(void);

/** What sound_init() found.
 *
 * \return #SOUND_BLASTER, #SOUND_SPEAKER or #SOUND_NONE; #SOUND_NONE before sound_init()
 *         and after sound_closedown()
 *
 * \untraced
 */
int sound_device(void);

/** Stops every voice and the speaker, stops the card, puts its interrupt vector and the
 * interrupt controller's mask back and gives the DMA buffer back. Nothing when nothing
 * was set up. The fatal-exit path and the signal handlers call it.
 *
 * \untraced
 */
void sound_closedown(void);

/* ---- Samples ------------------------------------------------------------------------------ */

/** Loads a WAV file: PCM of 8 bits (unsigned) or 16 bits (signed), mono or stereo, at 4000
 * to 48000 frames a second, as its "fmt " chunk says, from its "data" chunk; other chunks
 * are passed over.
 *
 * \param fname the file's name
 * \param sample receives the new sample (the caller's, for sound_free_sample()), or null
 *        when the result is not #WAV_OK
 * \return a #zeq_wav_result
 *
 * \fatal "NULL Parameter." when fname or sample is missing.
 * \diag "NAME File Open Error." when it cannot be opened.
 * \traced
 */
int sound_load_wav(const char* fname, sound_sample** sample);

/** Loads a WAV file held in memory, as sound_load_wav() does.
 *
 * \param bytes the file's bytes
 * \param size how many
 * \param sample receives the new sample, or null when the result is not #WAV_OK
 * \return a #zeq_wav_result
 *
 * \fatal "NULL Parameter." when bytes (with a size) or sample is missing.
 * \traced
 */
int sound_load_wav_mem(const void* bytes, size_t size, sound_sample** sample);

/** Releases a sample, first stopping the voices that play it.
 *
 * \param sample the sample, or null (nothing is done)
 * \return null, for `s = sound_free_sample(s);`
 *
 * \traced
 */
sound_sample* sound_free_sample(sound_sample* sample);

/* ---- Voices ------------------------------------------------------------------------------- */

/** Starts a sample on the first free voice, from its first frame. It is heard from the
 * card's next half-buffer on.
 *
 * \param sample the sample
 * \param volume 0 to 255 (values beyond are taken as the nearest end)
 * \param pan 0 (left) to 255 (right), 128 the centre (the same)
 * \param loop non-zero: from its end back to its start, until stopped
 * \return the voice, 0 to 7; -1 when all eight play, or without a card
 *
 * \fatal "NULL Parameter." after the diagnostic line "Sample is NULL".
 * \traced
 */
int sound_play(const sound_sample* sample, int volume, int pan, int loop);

/** Stops a voice. Nothing when it is not playing, or without a card.
 *
 * \param voice 0 to 7
 *
 * \fatal "Invalid voice number" after the diagnostic line "Voice number N invalid".
 * \traced
 */
void sound_stop(int voice);

/** Stops every voice. Nothing without a card.
 *
 * \traced
 */
void sound_stop_all(void);

/** Whether a voice plays.
 *
 * \param voice 0 to 7
 * \return 1 while it plays, 0 once it has ended or been stopped (and without a card)
 *
 * \fatal "Invalid voice number" after the diagnostic line "Voice number N invalid".
 * \untraced
 */
int sound_voice_playing(int voice);

/* ---- The speaker --------------------------------------------------------------------------- */

/** Plays a tone on the PC speaker, a square wave from timer 2, and returns when it is over,
 * as DOS's sound(), delay() and nosound() did: the time passes as the program's own work,
 * and interrupts (the card's, the keyboard's) are taken meanwhile. Without a speaker, or
 * for a frequency outside 19 to 20000 Hz, it is silent for the same time.
 *
 * \param frequency in Hz, 19 to 20000 (the timer's count is 1193182 / frequency)
 * \param microseconds how long, 0 to 10000000 (10 s; more is taken as 10 s)
 *
 * \traced
 */
void sound_tone(int frequency, uint32_t microseconds);

/* ---- Validators ---------------------------------------------------------------------------- */

/** Checks that a sample is usable: present, with frames.
 *
 * \param sample the sample to check
 *
 * \fatal "NULL Parameter." after the diagnostic line "Sample is NULL" or "NULL sample data".
 * \traced
 */
void zeq_check_sample(const sound_sample* sample);

/** Checks a voice number: 0 to 7.
 *
 * \param voice the voice
 *
 * \fatal "Invalid voice number" after the diagnostic line "Voice number N invalid".
 * \traced
 */
void zeq_check_voice(int voice);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_SOUND_H */
