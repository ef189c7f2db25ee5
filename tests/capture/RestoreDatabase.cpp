/*
 * Reads and edits the sound server's stream-restore entries for the tests. Each operation passes a
 * lambda to withRequests, which starts a main loop, connects, runs the lambda under the loop's
 * lock and tears everything down again. Results leave through captured locals, whose initial
 * values are what callers get when no connection was made.
 */
#include "tests/capture/RestoreDatabase.hpp"

#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace kelmora::test {

namespace {

// Runs `use` with the requests of a fresh connection; false when none could be made.
bool withRequests(const std::function<void(PulseRequests&)>& use) {
    PulseMainloop loop;
    if (!loop.start()) return false;
    bool connected = false;
    {
        // Destruction runs in reverse order: requests and context go while the lock is still held,
        // then the lock is released, and only after this block is the loop stopped.
        PulseMainloop::Lock lock(loop);
        PulseContext context(loop, "kelmora-test");
        connected = context.connect(std::chrono::seconds(5)) == 0;
        if (connected) {
            PulseRequests requests(loop, context);
            use(requests);
        }
    }
    loop.stop();
    return connected;
}

}  // namespace

std::map<std::string, RestoreDatabase::Entry> RestoreDatabase::read() {
    std::map<std::string, Entry> found;
    // A failed connection or request gives the same empty map as a database without entries.
    withRequests([&](PulseRequests& requests) {
        std::vector<PulseRequests::RestoreEntry> entries;
        if (requests.restoreEntries(entries) != 0) return;
        for (const auto& entry : entries) {
            // Only the first channel is reported, so a stereo entry at 20000 on the left reads as
            // 20000 whatever the right holds.
            const int volume = entry.volume.channels > 0 ? static_cast<int>(entry.volume.values[0]) : 0;
            found[entry.name] = Entry{entry.device, volume};
        }
    });
    return found;
}

bool RestoreDatabase::write(const std::string& name, const std::optional<std::string>& device, int volume) {
    bool written = false;
    withRequests([&](PulseRequests& requests) {
        PulseRequests::RestoreEntry entry;
        entry.name = name;
        pa_channel_map_init_stereo(&entry.channelMap);
        // Both channels get the same volume, so the first one alone is enough to recognise the
        // entry when it is read back.
        pa_cvolume_set(&entry.volume, 2, static_cast<pa_volume_t>(volume));
        entry.device = device;
        if (requests.replaceRestoreEntries({entry}) != 0) return;
        // pipewire-pulse confirms the write before it passed it on, and would drop it with this
        // connection: the connection stays until the entry reads back.
        written = eventually([&] {
            // A new list for each attempt keeps results of an earlier poll out of the comparison.
            std::vector<PulseRequests::RestoreEntry> entries;
            requests.restoreEntries(entries);
            return std::any_of(entries.begin(), entries.end(), [&](const auto& found) {
                return found.name == name && found.volume.channels > 0 &&
                       static_cast<int>(found.volume.values[0]) == volume;
            });
        });
    });
    return written;
}

bool RestoreDatabase::remove(const std::string& name) {
    bool removed = false;
    withRequests([&](PulseRequests& requests) { removed = requests.deleteRestoreEntries({name}) == 0; });
    return removed;
}

}  // namespace kelmora::test
