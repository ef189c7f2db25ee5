#pragma once

#include <string>
#include <vector>

namespace kelmora {

// One room of a household as the speakers' own app lists it: a visible player with its pair
// partner, home-theatre satellites and subwoofer folded in. A room grouped with others is a
// room of its own; choosing it streams to its group, whose coordinator resolving its address
// finds. An immutable value; any thread.
struct HouseholdRoom {
    std::string device;   // the room's visible player ("RINCON_…")
    std::string address;  // that player's IPv4 address
    std::string name;     // its zone name, or its address when it has none
    int members = 0;      // distinct devices of the room: the player, its pair partner, satellites, subwoofer
    std::vector<std::string> groupedWith;  // the other rooms of its group, the coordinator's first

    friend bool operator==(const HouseholdRoom&, const HouseholdRoom&) = default;
};

}  // namespace kelmora
