#pragma once

#include "protocol/HouseholdRoom.hpp"
#include "protocol/SonosRoom.hpp"

#include <cstddef>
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
        // One entry per member: for a satellite, the index of the member it sits in; none for a
        // member (and for a satellite outside every member).
        std::vector<std::optional<std::size_t>> heldBy;
    };

    // Throws SonosError invalidTopology when the text is not well-formed.
    explicit SonosTopology(std::string_view xml);

    const std::vector<Group>& groups() const { return groups_; }

    // The group holding the speaker at `address` (or, when given, the device `uuid`, also as
    // part of a stereo pair or home theatre). Throws SonosError when no group holds it or its
    // coordinator has no IPv4 address.
    SonosRoom room(const std::string& address, const std::optional<std::string>& uuid) const;

    // Every room of the household, in document order: one per visible member that is not a
    // bridge and has an IPv4 address, in a group whose coordinator is listed with an IPv4
    // address. Its pair partner, satellites and subwoofer count as devices of the room and never
    // make a room of their own; rooms grouped together name each other.
    std::vector<HouseholdRoom> householdRooms() const;
    // Whether any group holds the device, as a member or through a channel map.
    bool lists(const std::string& deviceName) const;

private:
    std::vector<Group> groups_;
};

}  // namespace kelmora
