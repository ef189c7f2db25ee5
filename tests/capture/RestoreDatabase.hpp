#pragma once

#include "platform/PulseRequests.hpp"

#include <map>
#include <optional>
#include <string>

namespace kelmora::test {

// The stream-restore database of the sound server PULSE_SERVER names, read and written the way
// the desktop's volume control does. Each call connects anew. The test's thread.
class RestoreDatabase {
public:
    struct Entry {
        std::optional<std::string> device;
        int volume = 0;  // of the first channel, in PA_VOLUME units; 0 when the entry has none
        bool operator==(const Entry&) const = default;
    };

    // Entry name → entry; empty when the server keeps no database.
    static std::map<std::string, Entry> read();
    // Adds or replaces one entry with a stereo volume, unmuted.
    static bool write(const std::string& name, const std::optional<std::string>& device, int volume);
    static bool remove(const std::string& name);
};

}  // namespace kelmora::test
