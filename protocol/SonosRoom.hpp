#pragma once

#include <string>
#include <vector>

namespace kelmora {

// A resolved speaker group. An immutable value; any thread.
struct SonosRoom {
    std::string address;             // the group coordinator; every group command goes here
    std::string name;                // the coordinator's zone name, or its address when it has none
    std::vector<std::string> peers;  // distinct member hosts, coordinator included, in character order

    friend bool operator==(const SonosRoom&, const SonosRoom&) = default;
};

}  // namespace kelmora
