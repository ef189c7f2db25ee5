#pragma once

#include <sys/types.h>

#include <optional>

namespace kelmora {

// The user of the process at the other end of a connected Unix socket, as the kernel recorded
// it when the connection was made (SO_PEERCRED); none when it cannot be read. Any thread.
std::optional<uid_t> peerUser(int socket);

}  // namespace kelmora
