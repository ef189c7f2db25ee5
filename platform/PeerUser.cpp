/*
 * Asks the kernel for the peer's credentials and passes on the uid only when a whole ucred came
 * back.
 */
#include "platform/PeerUser.hpp"

#include <sys/socket.h>

namespace kelmora {

std::optional<uid_t> peerUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == -1 || length != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
}

}  // namespace kelmora
