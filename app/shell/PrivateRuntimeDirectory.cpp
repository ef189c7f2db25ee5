/*
 * Picks the first candidate directory that passes isPrivate, the environment's before the one in
 * the temporary directory. The mkdir result is ignored because the check that follows decides
 * either way.
 */
#include "app/shell/PrivateRuntimeDirectory.hpp"

#include "platform/FileDescriptor.hpp"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>

namespace kelmora {

std::optional<QString> PrivateRuntimeDirectory::of(uid_t user) {
    const auto runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (QDir::isAbsolutePath(runtime) && isPrivate(runtime, user)) return runtime;
        qWarning("XDG_RUNTIME_DIR %s is not a directory of this user alone", qPrintable(runtime));
    }
    const auto fallback = QDir::tempPath() + "/kelmora-" + QString::number(user);
    ::mkdir(QFile::encodeName(fallback).constData(), S_IRWXU);  // when it exists already, it is checked
    if (isPrivate(fallback, user)) return fallback;
    qWarning("%s is not a directory of this user alone; the application runs without its socket", qPrintable(fallback));
    return std::nullopt;
}

bool PrivateRuntimeDirectory::isPrivate(const QString& path, uid_t user) {
    // Owner and mode are read from the opened descriptor, not by path again, so all the tests
    // concern one and the same directory. Any group or other bit fails it: 0700 passes, 0750
    // leaves 0050 and does not.
    const FileDescriptor directory(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    return directory.isOpen() && ::fstat(directory.get(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == user && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace kelmora
