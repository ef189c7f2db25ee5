/*
 * Reads and replaces stream-restore entries over a connection that lives for a single call. Both
 * operations hand a lambda to one helper, which starts a mainloop, connects under its lock, runs
 * the lambda and tears everything down again. Results leave through variables the lambda captures
 * by reference, so a failed connection shows as an empty map or as false.
 */
#include "tests/capture/RestoreDatabase.hpp"

#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"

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
        // This scope ends before loop.stop(): the context is destroyed first, still under the
        // lock, and then the lock is released.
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
    withRequests([&](PulseRequests& requests) {
        std::vector<PulseRequests::RestoreEntry> entries;
        if (requests.restoreEntries(entries) != 0) return;
        for (const auto& entry : entries) {
            const int volume = entry.volume.channels > 0 ? static_cast<int>(entry.volume.values[0]) : 0;
            // If a name comes twice, the later entry wins.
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
        pa_cvolume_set(&entry.volume, 2, static_cast<pa_volume_t>(volume));
        entry.device = device;
        written = requests.replaceRestoreEntries({entry}) == 0;
    });
    return written;
}

}  // namespace kelmora::test
