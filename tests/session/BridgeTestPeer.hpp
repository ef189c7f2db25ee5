#pragma once

#include "session/Bridge.hpp"

namespace kelmora {

// What the controller's tests inspect beyond the observable fields. Main thread only.
class BridgeTestPeer {
public:
    static const std::map<std::string, std::string>& pendingStops(const Bridge& bridge) {
        return bridge.pendingStops_;
    }
    static const std::shared_ptr<StreamServer>& listener(const Bridge& bridge) { return bridge.listener_; }
};

}  // namespace kelmora
