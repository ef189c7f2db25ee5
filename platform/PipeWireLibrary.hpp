#pragma once

namespace kelmora {

// Makes PipeWire's client library ready for use, once per process; every PipeWire handle is
// made after it. The library stays loaded until the process ends.
//
// Threads: any; concurrent first calls wait for the one that initialises.
void initializePipeWire() noexcept;

}  // namespace kelmora
