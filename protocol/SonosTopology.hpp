#pragma once

#include "protocol/SonosRoom.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The household's zone groups as a speaker reports them, read for one resolution.
// Any thread, one at a time.
class SonosTopology {
public:
    struct Group {
        std::string coordinator;                                  // the coordinator's device name
        std::vector<std::map<std::string, std::string>> members;  // attributes of every member and satellite
    };

    // Throws SonosError "Sonos-Gruppentopologie ist ungültig." when the text is not well-formed.
    explicit SonosTopology(std::string_view xml);

    const std::vector<Group>& groups() const { return groups_; }

    // The group holding the speaker at `address` (or, when given, the device `uuid`, also as
    // part of a stereo pair or home theatre). Throws SonosError when no group holds it or its
    // coordinator has no IPv4 address.
    SonosRoom room(const std::string& address, const std::optional<std::string>& uuid) const;

private:
    std::vector<Group> groups_;
};

}  // namespace kelmora
