/*
 * Passes stereo frames from one writer to one reader without locks. The writer advances
 * write_index and the reader read_index, so neither index has two writers. Their difference is the
 * fill level, and the modulo is applied when a slot is addressed. Both sides add to the dropped
 * counter, which is why it is updated with an atomic addition.
 */
#include "capture/audio_ring.h"

#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

/* Indices count frames since creation and only grow; a slot is an index modulo the capacity.
 * The release store of an index publishes the slots it covers to the other side's acquire load:
 * written frames to the consumer, freed slots to the producer. */
struct audio_ring {
    uint64_t capacity;
    _Atomic uint64_t write_index;
    _Atomic uint64_t read_index;
    _Atomic uint64_t captured;
    _Atomic uint64_t dropped;
    float frames[]; /* capacity × (left, right) */
};

enum { channels = 2 };

audio_ring* audio_ring_create(size_t capacity) {
    /* Dividing the limit instead of multiplying the capacity keeps the size below from wrapping
       around. */
    if (capacity == 0 || capacity > (SIZE_MAX - sizeof(audio_ring)) / (channels * sizeof(float))) return NULL;
    /* Zeroed memory starts both indices and both counters at 0, which is an empty ring. */
    audio_ring* ring = calloc(1, sizeof(audio_ring) + capacity * channels * sizeof(float));
    if (ring == NULL) return NULL;
    ring->capacity = capacity;
    return ring;
}

void audio_ring_destroy(audio_ring* ring) {
    free(ring);
}

void audio_ring_write(audio_ring* ring, const float* a, const float* b, size_t count) {
    const uint64_t w = atomic_load_explicit(&ring->write_index, memory_order_relaxed);
    const uint64_t r = atomic_load_explicit(&ring->read_index, memory_order_acquire);
    /* With capacity 8, w = 14 and r = 10, four frames are waiting and 10 + 8 − 14 = 4 are free. */
    const uint64_t free_frames = r + ring->capacity - w;
    const uint64_t n = count < free_frames ? count : free_frames;
    const uint64_t slot = w % ring->capacity;
    if (b == NULL) {
        /* A copy may run past the end and go on at slot 0. In the same example w = 14 is slot 6,
           so of 4 frames 2 go to the end and 2 to the start. */
        const uint64_t first = n < ring->capacity - slot ? n : ring->capacity - slot;
        if (first > 0) memcpy(ring->frames + slot * channels, a, first * channels * sizeof(float));
        if (n > first) memcpy(ring->frames, a + first * channels, (n - first) * channels * sizeof(float));
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            float* frame = ring->frames + ((slot + i) % ring->capacity) * channels;
            frame[0] = a[i];
            frame[1] = b[i];
        }
    }
    /* Has to follow the copying: once the index is visible, the reader may take these frames. */
    atomic_store_explicit(&ring->write_index, w + n, memory_order_release);
    /* Counts offered frames, including those that did not fit. */
    atomic_fetch_add_explicit(&ring->captured, count, memory_order_relaxed);
    atomic_fetch_add_explicit(&ring->dropped, count - n, memory_order_relaxed);
}

size_t audio_ring_read(audio_ring* ring, float* destination, size_t max_frames, size_t max_backlog) {
    uint64_t r = atomic_load_explicit(&ring->read_index, memory_order_relaxed);
    const uint64_t w = atomic_load_explicit(&ring->write_index, memory_order_acquire);
    uint64_t available = w - r;
    /* With 10 frames waiting and a backlog limit of 6, the 4 oldest are skipped and r moves on by
       4, so reading starts at the fifth. */
    if (available > max_backlog) {
        const uint64_t skipped = available - max_backlog;
        atomic_fetch_add_explicit(&ring->dropped, skipped, memory_order_relaxed);
        r += skipped;
        available = max_backlog;
    }
    const uint64_t n = max_frames < available ? max_frames : available;
    const uint64_t slot = r % ring->capacity;
    const uint64_t first = n < ring->capacity - slot ? n : ring->capacity - slot;
    if (first > 0) memcpy(destination, ring->frames + slot * channels, first * channels * sizeof(float));
    if (n > first) memcpy(destination + first * channels, ring->frames, (n - first) * channels * sizeof(float));
    /* Publishes the skipped and the copied frames together, and only after the copy, because the
       writer may reuse the slots at once. */
    atomic_store_explicit(&ring->read_index, r + n, memory_order_release);
    return (size_t)n;
}

uint64_t audio_ring_captured(const audio_ring* ring) {
    /* Relaxed order is enough for statistics: a count says nothing about which frames are
       readable, and the two counters need not match at one instant. */
    return atomic_load_explicit(&ring->captured, memory_order_relaxed);
}

uint64_t audio_ring_dropped(const audio_ring* ring) {
    return atomic_load_explicit(&ring->dropped, memory_order_relaxed);
}
