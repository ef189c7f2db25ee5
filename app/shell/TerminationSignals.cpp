/*
 * Carries signals from handler context to ordinary Qt code through a pipe. The handler finds the
 * write end in signalPipe, the notifier wakes on the read end, and drain() emits received() once
 * per byte.
 */
#include "app/shell/TerminationSignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace kelmora {

namespace {

constexpr std::array handled{SIGTERM, SIGINT, SIGHUP};
std::atomic<int> signalPipe{-1};

// Runs between any two instructions of the interrupted thread, so it keeps to an atomic load and
// write(), and restores errno for the code it interrupted.
extern "C" void onTerminationSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    const int fd = signalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto written = ::write(fd, &byte, 1);  // a full pipe already holds a signal
        static_cast<void>(written);
    }
    errno = saved;
}

std::pair<FileDescriptor, FileDescriptor> makePipe() {
    int ends[2];
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and drain() gets an error
    // instead of waiting on an empty one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

}  // namespace

TerminationSignals::TerminationSignals() : notifier_(QSocketNotifier::Read) {
    auto [readEnd, writeEnd] = makePipe();
    readEnd_ = std::move(readEnd);
    writeEnd_ = std::move(writeEnd);
    notifier_.setSocket(readEnd_.get());
    notifier_.setEnabled(true);
    connect(&notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    // Set before the handlers are installed; a signal arriving while it is still -1 would be lost.
    signalPipe.store(writeEnd_.get());
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handled) {
        if (::sigaction(number, &action, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "sigaction");
        }
    }
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : handled)
        ::sigaction(number, &action, nullptr);
    signalPipe.store(-1);
}

// Reads until the pipe is empty: with 20 bytes waiting, it takes 16, then 4, and the next read
// returns -1 and ends the loop.
void TerminationSignals::drain() {
    unsigned char numbers[16];
    for (;;) {
        const auto count = ::read(readEnd_.get(), numbers, sizeof numbers);
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}

}  // namespace kelmora
