/*
 * Checks that a ReadSource runs its handler on a SerialQueue when a pipe has data or has ended,
 * and who closes the descriptor afterwards. Handlers change plain variables without a lock; the
 * tests read these through queue.sync, which puts the read in line with the handlers. The promise
 * in PipeReader carries the collected text back to the test thread.
 */
#include "dispatch/ReadSource.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

using namespace kelmora;
using namespace std::chrono_literals;

namespace {

// A value of -1 marks an end that is already closed or handed over; the destructor skips it, so no
// descriptor number is closed twice.
struct PipeFds {
    PipeFds() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~PipeFds() {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    void closeWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// Reads everything the pipe delivers until end of file, then cancels its source from inside the
// handler; the text arrives through `result`.
struct PipeReader {
    PipeReader(SerialQueue& queue, int fd, ReadSource::Ownership ownership)
        : source(
              std::in_place, queue, fd,
              [this, fd] {
                  char buffer[64];
                  ssize_t count;
                  // The pipe is non-blocking: a read returns -1 once it is empty, which just ends
                  // this run, and 0 only at end of file.
                  while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
                      text.append(buffer, std::size_t(count));
                  if (count == 0) {
                      ++endOfFileCalls;
                      source->cancel();
                      result.set_value(text);
                  }
              },
              ownership) {}

    std::string text;
    int endOfFileCalls = 0;
    std::promise<std::string> result;
    // Declared last, so it is destroyed first, while the members its handler uses still exist.
    std::optional<ReadSource> source;
};

TEST(ReadSource, DeliversDataAndEndOfFileAndLeavesABorrowedDescriptorOpen) {
    SerialQueue queue("test.source");
    PipeFds pipe;
    PipeReader reader(queue, pipe.fds[0], ReadSource::Ownership::borrowed);
    ASSERT_EQ(::write(pipe.fds[1], "erste ", 6), 6);
    std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::write(pipe.fds[1], "zweite", 6), 6);
    pipe.closeWriter();
    auto future = reader.result.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), "erste zweite");
    // A pipe without a writer stays readable, so a source that was still active would call the
    // handler again in this time.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.sync([&] { return reader.endOfFileCalls; }), 1);
    queue.sync([&] { reader.source.reset(); });
    EXPECT_TRUE(isOpen(pipe.fds[0]));
}

TEST(ReadSource, ClosesAnOwnedDescriptorOnCancel) {
    SerialQueue queue("test.source");
    PipeFds pipe;
    int fd = pipe.fds[0];
    // The source owns the descriptor from here on.
    pipe.fds[0] = -1;
    ReadSource source(
        queue, fd, [] {}, ReadSource::Ownership::owned);
    EXPECT_TRUE(isOpen(fd));
    source.cancel();
    EXPECT_FALSE(isOpen(fd));
}

TEST(ReadSource, CancelledSourceIgnoresLaterData) {
    SerialQueue queue("test.source");
    PipeFds pipe;
    int calls = 0;
    ReadSource source(queue, pipe.fds[0], [&] { ++calls; });
    source.cancel();
    ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.sync([&] { return calls; }), 0);
}

}  // namespace
