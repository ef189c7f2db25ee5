#pragma once

#include "platform/FileDescriptor.hpp"

#include <sys/types.h>

#include <string>

namespace kelmora {

// A listening Unix stream socket at a path of the file system, and the owner of its socket file:
// opening replaces a socket file that an ended run left there (nothing else), and the end of the
// listener removes the file while it is still this socket's. Non-blocking, close-on-exec.
// Move-only; its owner decides the thread.
class UnixListener {
public:
    // Listening, with room for `backlog` connections not yet accepted; the file readable and
    // writable by its owner only. Throws std::system_error, with EADDRINUSE while another
    // listener has the path.
    static UnixListener open(const std::string& path, int backlog);

    UnixListener(const UnixListener&) = delete;
    UnixListener& operator=(const UnixListener&) = delete;
    UnixListener(UnixListener&& other) noexcept;
    UnixListener& operator=(UnixListener&& other) noexcept;
    ~UnixListener();

    int descriptor() const noexcept { return socket_.get(); }
    // The next waiting connection (non-blocking, close-on-exec); when there is none, an empty
    // descriptor and the errno in `error` (EAGAIN: none waits).
    FileDescriptor accept(int& error) const;
    // False once the file at the path was removed or replaced.
    bool ownsFile() const;

private:
    UnixListener(FileDescriptor socket, std::string path, dev_t device, ino_t inode) noexcept;
    void removeOwnFile() noexcept;

    FileDescriptor socket_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace kelmora
