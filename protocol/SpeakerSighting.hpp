#pragma once

#include "protocol/SsdpMessage.hpp"

#include <optional>
#include <string>

namespace kelmora {

// What one SSDP message says about a speaker: it is there (an answer to our search or an
// ssdp:alive announcement, with the address of its description) or it leaves (ssdp:byebye).
// An immutable value; any thread.
struct SpeakerSighting {
    enum class Change { present, leaving };

    Change change = Change::present;
    std::string deviceName;  // "RINCON_…", as the topology names the device
    std::string address;     // the IPv4 host of its LOCATION; empty when it leaves

    // None for messages about other device types, without a RINCON device name, of another
    // announcement type, or (when present) whose LOCATION host is not an IPv4 address. Pure.
    static std::optional<SpeakerSighting> of(const SsdpMessage& message);

    friend bool operator==(const SpeakerSighting&, const SpeakerSighting&) = default;
};

}  // namespace kelmora
