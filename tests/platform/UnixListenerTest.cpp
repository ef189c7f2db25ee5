// The listening Unix socket and its file: a file left by an ended run is replaced, a listener's
// own file is never taken from it, and nothing else is touched.
#include "platform/UnixListener.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace kelmora {
namespace {

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool connects(const std::string& path) {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = addressOf(path);
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class UnixListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelmora-listener-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        path_ = directory_ + "/test.socket";
    }
    void TearDown() override {
        ::unlink(path_.c_str());
        ::rmdir(directory_.c_str());
    }

    std::string directory_;
    std::string path_;
};

TEST_F(UnixListenerTest, AFileLeftByAnEndedRunIsReplaced) {
    {
        // Bound and closed without removing its file, as a crashed run leaves it.
        FileDescriptor ended(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = addressOf(path_);
        ASSERT_EQ(::bind(ended.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    const auto listener = UnixListener::open(path_, 4);
    EXPECT_TRUE(listener.ownsFile());
    EXPECT_TRUE(connects(path_));
}

// Two launches that both found nobody listening: the later one must not take the file of the one
// that listens by now, or the first could never be reached again.
TEST_F(UnixListenerTest, AListenersFileIsNeverTakenFromIt) {
    const auto first = UnixListener::open(path_, 4);
    const auto inode = inodeOf(path_);
    try {
        UnixListener::open(path_, 4);
        ADD_FAILURE() << "a second listener opened at the path of a listening one";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EADDRINUSE);
    }
    EXPECT_EQ(inodeOf(path_), inode);
    EXPECT_TRUE(first.ownsFile());
    EXPECT_TRUE(connects(path_));
    int accepted = 0;
    EXPECT_TRUE(first.accept(accepted).isOpen());
}

TEST_F(UnixListenerTest, AFileThatIsNoSocketStays) {
    std::ofstream(path_) << "someone's";
    EXPECT_THROW(UnixListener::open(path_, 4), std::system_error);
    std::string text;
    std::getline(std::ifstream(path_), text);
    EXPECT_EQ(text, "someone's");
}

}  // namespace
}  // namespace kelmora
