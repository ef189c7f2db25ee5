/* The hand-over of stereo float frames from the sound server's callback thread to the encoder:
 * a fixed-size, lock-free single-producer/single-consumer ring with two statistics counters.
 *
 * Threads: audio_ring_write from one producer thread at a time (the audio callback; it neither
 * allocates, locks nor calls the system), audio_ring_read from one consumer thread at a time,
 * the counters from any thread. Create and destroy while neither side runs. */
#ifndef KELMORA_CAPTURE_AUDIO_RING_H
#define KELMORA_CAPTURE_AUDIO_RING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct audio_ring audio_ring;

/* A ring of `capacity` frames (8 bytes each: left then right float), or NULL when the capacity
 * is 0, too large for one allocation, or memory is exhausted. */
audio_ring* audio_ring_create(size_t capacity);
void audio_ring_destroy(audio_ring* ring);

/* Stores up to `count` frames: interleaved in `a` (left, right, …) when `b` is NULL, else the
 * left samples in `a` and the right ones in `b`. What does not fit is the newest part of this
 * call and counts as dropped; frames in the ring are never overwritten. */
void audio_ring_write(audio_ring* ring, const float* a, const float* b, size_t count);

/* Copies up to `max_frames` interleaved frames into `destination` and returns how many. When
 * more than `max_backlog` frames wait, the oldest are skipped first (and count as dropped). */
size_t audio_ring_read(audio_ring* ring, float* destination, size_t max_frames, size_t max_backlog);

/* Frames ever offered to audio_ring_write, and frames lost (not stored, or skipped). */
uint64_t audio_ring_captured(const audio_ring* ring);
uint64_t audio_ring_dropped(const audio_ring* ring);

#ifdef __cplusplus
}
#endif

#endif
