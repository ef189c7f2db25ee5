/*
 * Replaces, loads and deletes small files through POSIX calls, reporting failure by return value.
 * New contents pass through a per-process temporary file and take the final name by rename, so a
 * reader opening that name meets the old or the new contents, not a mixture. Both replacing and
 * deleting finish by flushing the parent directory, whose result does not affect theirs.
 */
#include "platform/AtomicFile.hpp"

#include "platform/FileDescriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace kelmora::atomic_file {

namespace {

// What these files hold is a few kilobytes; anything far larger was not written here.
constexpr std::size_t readLimit = 1024 * 1024;

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        // A zero return counts as failure too, since retrying without progress could loop forever.
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A rename or an unlink lasts once the directory that holds the name is flushed.
void syncDirectory(const std::filesystem::path& directory) {
    const FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isOpen()) ::fsync(fd.get());
}

}  // namespace

bool write(const std::filesystem::path& path, std::string_view contents) {
    const std::filesystem::path directory = path.parent_path();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return false;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, error);
    // Same directory, hence same file system, which rename needs; process 812 writes "state"
    // through "state.812.tmp".
    const std::filesystem::path temporary = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    {
        const FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd.isOpen()) return false;
        // The data must reach the disk before the rename, or a power loss could leave the final
        // name on incomplete contents.
        if (!writeAll(fd.get(), contents) || ::fsync(fd.get()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(directory);
    return true;
}

std::optional<std::string> read(const std::filesystem::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen()) return std::nullopt;
    std::string contents;
    std::array<char, 16384> piece;
    for (;;) {
        const ssize_t got = ::read(fd.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return contents;
        contents.append(piece.data(), static_cast<std::size_t>(got));
        // Checked after appending: exactly 1048576 bytes still pass, and the string exceeds the
        // limit by at most one 16384-byte piece.
        if (contents.size() > readLimit) return std::nullopt;
    }
}

bool remove(const std::filesystem::path& path) {
    // A name already gone counts as removed, so repeating the call succeeds.
    if (::unlink(path.c_str()) != 0) return errno == ENOENT;
    syncDirectory(path.parent_path());
    return true;
}

}  // namespace kelmora::atomic_file
