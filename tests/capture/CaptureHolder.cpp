// Holds a muting capture until it is killed: the crash the next capture has to repair.
#include "capture/SystemCapture.hpp"
#include "dispatch/SerialQueue.hpp"
#include "protocol/SonosError.hpp"

#include <unistd.h>

#include <cstdio>

int main() {
    try {
        kelmora::SerialQueue queue("Kelmora.stream");
        kelmora::SystemCapture capture(queue, true, 150, false);
        capture.start();
        std::puts("ready");
        std::fflush(stdout);
        for (;;)
            pause();
    } catch (const kelmora::SonosError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
