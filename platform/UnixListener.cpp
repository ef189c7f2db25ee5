#include "platform/UnixListener.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace kelmora {

namespace {

[[noreturn]] void fail(const char* step) {
    throw std::system_error(errno, std::generic_category(), step);
}

bool isSocketFile(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Nobody listens at the socket file: a connection to it is refused at once (a listener whose
// queue is full answers EAGAIN instead; nothing here waits).
bool isLeftOver(const sockaddr_un& address) {
    const FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!probe.isOpen()) return false;
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == -1 &&
           errno == ECONNREFUSED;
}

}  // namespace

UnixListener UnixListener::open(const std::string& path, int backlog) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        fail("socket path");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) fail("socket");
    const auto bind = [&] { return ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)); };
    if (bind() == -1) {
        // A socket file of an ended run is replaced; one that a listener holds (even one that
        // began listening after the caller looked) stays its own.
        if (errno != EADDRINUSE || !isSocketFile(path)) fail("bind");
        if (!isLeftOver(address)) {
            errno = EADDRINUSE;
            fail("bind");
        }
        if (::unlink(path.c_str()) == -1 || bind() == -1) fail("bind");
    }
    struct stat status {};
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) == -1 || ::lstat(path.c_str(), &status) == -1 ||
        ::listen(socket.get(), backlog) == -1) {
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        fail("listen");
    }
    return UnixListener(std::move(socket), path, status.st_dev, status.st_ino);
}

UnixListener::UnixListener(FileDescriptor socket, std::string path, dev_t device, ino_t inode) noexcept
    : socket_(std::move(socket)), path_(std::move(path)), device_(device), inode_(inode) {}

UnixListener::UnixListener(UnixListener&& other) noexcept
    : socket_(std::move(other.socket_)),
      path_(std::move(other.path_)),
      device_(std::exchange(other.device_, 0)),
      inode_(std::exchange(other.inode_, 0)) {}

UnixListener& UnixListener::operator=(UnixListener&& other) noexcept {
    if (this != &other) {
        removeOwnFile();
        socket_ = std::move(other.socket_);
        path_ = std::move(other.path_);
        device_ = std::exchange(other.device_, 0);
        inode_ = std::exchange(other.inode_, 0);
    }
    return *this;
}

UnixListener::~UnixListener() {
    removeOwnFile();
}

FileDescriptor UnixListener::accept(int& error) const {
    FileDescriptor connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    error = connection.isOpen() ? 0 : errno;
    return connection;
}

bool UnixListener::ownsFile() const {
    struct stat status {};
    return socket_.isOpen() && ::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_;
}

void UnixListener::removeOwnFile() noexcept {
    if (ownsFile()) ::unlink(path_.c_str());
}

}  // namespace kelmora
