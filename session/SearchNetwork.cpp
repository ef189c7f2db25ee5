/*
 * Builds a new NetworkInterfaces on each call and keeps no result itself.
 */
#include "session/SearchNetwork.hpp"

#include "platform/NetworkInterfaces.hpp"

namespace kelmora {

std::vector<std::string> SearchNetwork::systemInterfaces() {
    return NetworkInterfaces().upIPv4Addresses();
}

}  // namespace kelmora
