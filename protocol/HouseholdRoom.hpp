#pragma once

#include <string>

namespace kelmora {

// One room of a household as discovery lists it: a zone group, named after and reached through
// its coordinator. An immutable value; any thread.
struct HouseholdRoom {
    std::string coordinator;  // the coordinator's device name ("RINCON_…")
    std::string address;      // the coordinator's IPv4 address
    std::string name;         // the coordinator's zone name, or its address when it has none
    int members = 0;          // distinct devices of the group: speakers, pair partners, satellites, subwoofers

    friend bool operator==(const HouseholdRoom&, const HouseholdRoom&) = default;
};

}  // namespace kelmora
