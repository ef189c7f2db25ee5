/* A stand-in for libFLAC's stream encoder that fails at a chosen step, so that every refusal
 * of the real library can be provoked. Built twice: complete, and without init_stream. */
#include <stddef.h>
#include <stdint.h>

enum fake_flac_step { fake_none, fake_new, fake_setter, fake_init, fake_process };

/* Set by the test through its own handle of this library. */
int fake_flac_failing_step = fake_none;

static int fake_encoder;

typedef int (*write_callback)(const void*, const uint8_t*, size_t, uint32_t, uint32_t, void*);

void* FLAC__stream_encoder_new(void) {
    return fake_flac_failing_step == fake_new ? NULL : &fake_encoder;
}
void FLAC__stream_encoder_delete(void* encoder) {
    (void)encoder;
}

static int set(void* encoder, uint32_t value) {
    (void)encoder;
    (void)value;
    return fake_flac_failing_step != fake_setter;
}
int FLAC__stream_encoder_set_channels(void* encoder, uint32_t value) {
    return set(encoder, value);
}
int FLAC__stream_encoder_set_bits_per_sample(void* encoder, uint32_t value) {
    return set(encoder, value);
}
int FLAC__stream_encoder_set_sample_rate(void* encoder, uint32_t value) {
    return set(encoder, value);
}
int FLAC__stream_encoder_set_compression_level(void* encoder, uint32_t value) {
    return set(encoder, value);
}
int FLAC__stream_encoder_set_blocksize(void* encoder, uint32_t value) {
    return set(encoder, value);
}

#ifndef FAKE_FLAC_WITHOUT_INIT_STREAM
int FLAC__stream_encoder_init_stream(void* encoder, write_callback write, void* seek, void* tell, void* metadata,
                                     void* client_data) {
    static const uint8_t marker[] = {'f', 'L', 'a', 'C'};
    (void)seek;
    (void)tell;
    (void)metadata;
    if (fake_flac_failing_step == fake_init) return 1;
    return write(encoder, marker, sizeof marker, 0, 0, client_data);
}
#endif

int FLAC__stream_encoder_process_interleaved(void* encoder, const int32_t* samples, uint32_t frames) {
    (void)encoder;
    (void)samples;
    (void)frames;
    return fake_flac_failing_step != fake_process;
}
