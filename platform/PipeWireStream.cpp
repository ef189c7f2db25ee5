#include "platform/PipeWireStream.hpp"

#include <cassert>
#include <utility>

namespace kelmora {

PipeWireStream::PipeWireStream(PipeWireCore& core, const char* name, pw_properties* properties) noexcept
    : stream_(pw_stream_new(core.get(), name, properties)) {}

PipeWireStream::PipeWireStream(PipeWireStream&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)), listener_(std::move(other.listener_)) {}

PipeWireStream& PipeWireStream::operator=(PipeWireStream&& other) noexcept {
    if (this != &other) {
        release();
        stream_ = std::exchange(other.stream_, nullptr);
        listener_ = std::move(other.listener_);
    }
    return *this;
}

PipeWireStream::~PipeWireStream() {
    release();
}

// Destroying the stream disconnects it from the data loop first and only then removes the
// listener, so a process event running on the data loop's thread meanwhile is never cut off.
void PipeWireStream::release() noexcept {
    if (stream_) pw_stream_destroy(std::exchange(stream_, nullptr));
    listener_.reset();
}

void PipeWireStream::listen(const pw_stream_events& events, void* data) {
    assert(!listener_);
    listener_ = std::make_unique<spa_hook>();
    pw_stream_add_listener(stream_, listener_.get(), &events, data);
}

}  // namespace kelmora
