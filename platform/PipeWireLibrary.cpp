/*
 * Runs pw_init behind a once flag, so later calls return without initialising again.
 */
#include "platform/PipeWireLibrary.hpp"

#include <pipewire/pipewire.h>

#include <mutex>

namespace kelmora {

void initializePipeWire() noexcept {
    static std::once_flag initialized;
    std::call_once(initialized, [] { pw_init(nullptr, nullptr); });
}

}  // namespace kelmora
