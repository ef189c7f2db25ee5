/*
 * Runs small shell scripts as children and checks their launch, their standard streams, the
 * descriptors they inherit, and how they end. Streams holds both ends of the three pipes; a test
 * gives the child its ends through child() and then closes its own copies where end of file
 * matters. An ended child stays a zombie until it is reaped, so the tests wait for the end with
 * eventually and then look at reap() or at the process table.
 */
#include "platform/ChildProcess.hpp"
#include "platform/Pipe.hpp"
#include "platform/PipeSignal.hpp"
#include "tests/encoding/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// Signal 0 delivers nothing and only checks the pid. A refusal such as EPERM still means that the
// process exists, and so does a zombie, so false means ended and reaped.
bool processExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

struct Streams {
    Pipe input = Pipe::create();
    Pipe output = Pipe::create();
    Pipe errors = Pipe::create();
    // Seen from the child, which reads input and writes output and errors. These are bare numbers;
    // the pipes keep ownership and must stay open until spawn has returned.
    ChildProcess::StandardStreams child() const {
        return {input.readEnd.get(), output.writeEnd.get(), errors.writeEnd.get()};
    }
};

TEST(ChildProcessTest, ReportsExitStatusOrEndingSignalOnceItsPidFdIsReadable) {
    // The status is the exit code, or the signal number if a signal ended the child: the last case
    // gives 9.
    struct Case {
        const char* script;
        int status;
    } cases[] = {{"exit 7", 7}, {"exit 0", 0}, {"kill -KILL $$", SIGKILL}};
    for (const auto& c : cases) {
        Streams streams;
        ChildProcess child = ChildProcess::spawn("/bin/sh", {"-c", c.script}, streams.child());
        PidFd::open(child.pid());  // an extra pidfd may come and go
        ASSERT_TRUE(test::eventually([&] { return !child.isRunning(); })) << c.script;
        ASSERT_EQ(child.reap(), c.status) << c.script;
        EXPECT_EQ(child.reap(), c.status) << "the status stays after reaping";
        EXPECT_FALSE(processExists(child.pid())) << "reaped, so no zombie is left";
    }
}

TEST(ChildProcessTest, ConnectsTheThreeStandardStreamsAndNoOtherPipeEnd) {
    Streams streams;
    std::string leakCheck;
    for (const Pipe* pipe : {&streams.input, &streams.output, &streams.errors}) {
        for (int fd : {pipe->readEnd.get(), pipe->writeEnd.get()}) {
            // The shell looks up each of the six descriptor numbers in its own /proc entry. An
            // inherited one would print "leak" and spoil the exact comparison of the output.
            leakCheck += "[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo leak; ";
        }
    }
    ChildProcess child = ChildProcess::spawn(
        "/bin/sh", {"-c", "read line; echo \"out:$line\"; echo err >&2; " + leakCheck + "exit 0"}, streams.child());
    // A pipe reports end of file only after its last writer is closed, so the parent must give up
    // its copies of the child's ends.
    streams.input.readEnd.close();
    streams.output.writeEnd.close();
    streams.errors.writeEnd.close();
    ASSERT_EQ(streams.input.writeEnd.writeSome("hallo\n", 6).count, 6u);
    streams.input.writeEnd.close();
    // The output is read only after the exit; the few bytes fit into the pipe, so the child never
    // blocks on writing them.
    ASSERT_TRUE(test::eventually([&] { return child.reap().has_value(); }, 10s));
    EXPECT_EQ(child.reap(), 0);
    char buffer[256];
    auto out = streams.output.readEnd.readSome(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, out.count), "out:hallo\n");
    auto err = streams.errors.readEnd.readSome(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, err.count), "err\n");
}

TEST(ChildProcessTest, DescriptorsOpenedWithoutCloseOnExecStayWithTheParent) {
    // Other parts of the process (sockets of the stream server, the HTTP client) may hold
    // descriptors without close-on-exec; none of them may reach the child.
    Streams streams;
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_NE(inheritable, -1);
    ChildProcess child = ChildProcess::spawn(
        "/bin/sh", {"-c", "[ -e /proc/$$/fd/" + std::to_string(inheritable) + " ] && echo leak; echo done"},
        streams.child());
    ::close(inheritable);
    streams.output.writeEnd.close();
    ASSERT_TRUE(test::eventually([&] { return child.reap().has_value(); }, 10s));
    EXPECT_EQ(child.reap(), 0);
    char buffer[64];
    const auto out = streams.output.readEnd.readSome(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, out.count), "done\n");
}

TEST(ChildProcessTest, ALaunchFailureIsTheSystemError) {
    Streams streams;
    try {
        // The failed launch has to surface here as an exception, not later as an exit status.
        ChildProcess::spawn("/nonexistent/ffmpeg", {}, streams.child());
        FAIL() << "spawn succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST(ChildProcessTest, ReleasingARunningChildEndsAndReapsIt) {
    pid_t pid;
    {
        Streams streams;
        // With exec the sleep takes over the shell's pid, so ending that pid leaves no grandchild
        // behind.
        ChildProcess child = ChildProcess::spawn("/bin/sh", {"-c", "exec sleep 60"}, streams.child());
        pid = child.pid();
        EXPECT_TRUE(child.isRunning());
    }
    EXPECT_FALSE(processExists(pid));
}

TEST(ChildProcessTest, AChildIgnoringTerminationEndsWhenKilled) {
    Streams streams;
    ChildProcess child =
        ChildProcess::spawn("/bin/sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}, streams.child());
    char buffer[16];
    // Without this copy the read below returns even if the child dies before it prints.
    streams.output.writeEnd.close();
    // "ready" is printed after the trap is set; a termination signal sent earlier would still end
    // the shell.
    ASSERT_EQ(streams.output.readEnd.readSome(buffer, sizeof buffer).kind, PipeEnd::Transfer::moved);
    child.requestTermination();
    // Expected to time out: the child must survive the request for 300 ms.
    EXPECT_FALSE(test::eventually([&] { return !child.isRunning(); }, 300ms));
    child.kill();
    ASSERT_TRUE(test::eventually([&] { return child.reap().has_value(); }, 10s));
    EXPECT_EQ(child.reap(), SIGKILL);
}

TEST(ChildProcessTest, PipeEndsAreCloseOnExecAndAboveTheStandardStreams) {
    Pipe pipe = Pipe::create();
    for (int fd : {pipe.readEnd.get(), pipe.writeEnd.get()}) {
        // Numbers 0 to 2 belong to the standard streams, and a pipe end among them could be
        // overwritten when a child's streams are put in place.
        EXPECT_GT(fd, 2);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_TRUE(pipe.writeEnd.makeNonBlocking());
    EXPECT_TRUE(::fcntl(pipe.writeEnd.get(), F_GETFL) & O_NONBLOCK);
}

TEST(ChildProcessTest, WithSigpipeIgnoredAWriteWithoutReaderFails) {
    // The setting holds for the whole process. By default the write below would end the test
    // program with SIGPIPE before it could return EPIPE.
    ASSERT_TRUE(ignoreBrokenPipeSignal());
    EXPECT_TRUE(brokenPipeSignalIgnored());
    Pipe pipe = Pipe::create();
    pipe.readEnd.close();
    const auto result = pipe.writeEnd.writeSome("x", 1);
    EXPECT_EQ(result.kind, PipeEnd::Transfer::failed);
    EXPECT_EQ(result.error, EPIPE);
}

}  // namespace
}  // namespace kelmora
