#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// Small files that are either wholly there or not at all, also across a crash or a power loss.
// Any thread; two writers of one file must not run at once.
namespace atomic_file {

// Writes `contents` to a temporary file beside `path` (mode 0600), flushes it to the disk and
// renames it over `path`; creates the missing directories (mode 0700). False when that failed,
// leaving `path` as it was.
bool write(const std::filesystem::path& path, std::string_view contents);
// The file's contents; none when it cannot be read or is larger than a mebibyte.
std::optional<std::string> read(const std::filesystem::path& path);
// Removes the file, and makes the removal last; false only when it is still there.
bool remove(const std::filesystem::path& path);

}  // namespace atomic_file

}  // namespace kelmora
