#pragma once

#include "platform/HttpClient.hpp"
#include "protocol/AudioFormat.hpp"
#include "protocol/Ipv4Address.hpp"
#include "protocol/SoapEnvelope.hpp"
#include "protocol/SonosRoom.hpp"
#include "protocol/SonosTopology.hpp"
#include "protocol/StreamUri.hpp"
#include "protocol/TransportInfo.hpp"
#include "protocol/XMLFields.hpp"
#include "runtime/Task.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// The speaker client: every request to a speaker goes through its one HTTP client. Operations
// are coroutines started on the main thread inside a job and resume there; any number may run
// at once. They fail with SonosError (deviceDescription and, through its fallback, resolve also
// with the HttpFailure of a description request that got no response). Destroying the client
// ends every request still running as unanswered.
class SonosClient {
public:
    using Seconds = std::chrono::duration<double>;
    using Fields = XMLFields::Fields;

    SonosClient() = default;
    SonosClient(const SonosClient&) = delete;
    SonosClient& operator=(const SonosClient&) = delete;

    static bool isIPv4(std::string_view text) { return isIPv4Address(text); }
    static std::string streamURI(std::string_view httpURL, AudioFormat format) {
        return StreamUri::forURL(httpURL, format);
    }

    // One UPnP action on port 1400 of `address`; the reply's fields. The building block of
    // every operation below.
    Task<Fields> action(std::string address, std::string service, std::string action, SoapArguments arguments,
                        std::optional<Seconds> timeout);

    // Zone topology and coordinator resolution.
    Task<SonosRoom> resolve(std::string address);
    // The household's zone groups as the speaker at `address` reports them (GetZoneGroupState).
    Task<SonosTopology> topology(std::string address);
    Task<Fields> deviceDescription(std::string address);
    Task<std::string> roomName(std::string address);

    // AV transport on a group coordinator.
    Task<std::string> setStream(std::string coordinator, std::string httpURL, AudioFormat format);
    Task<void> play(std::string coordinator);
    // The transport state as the speaker names it ("PLAYING"); empty when it names none.
    Task<std::string> transportState(std::string coordinator, std::optional<Seconds> timeout);
    // GetTransportInfo with its transport status.
    Task<TransportInfo> transportInfo(std::string coordinator, std::optional<Seconds> timeout);
    Task<std::string> currentURI(std::string coordinator);
    Task<bool> isCurrentStream(std::string coordinator, std::string uri);
    // The URI, as the speaker reports it, of a stream this application left on the group, if any.
    Task<std::optional<std::string>> previousBridgeStream(std::string coordinator, std::string host,
                                                          std::uint16_t port);
    // Stops and unloads the group's source only while it still plays `uri`, and waits until the
    // speaker has let go of it.
    Task<void> stopIfCurrent(std::string coordinator, std::string uri);

    // Group volume 0 … 100 on a group coordinator.
    Task<int> groupVolume(std::string coordinator);
    Task<void> setGroupVolume(int volume, std::string coordinator);

private:
    HttpClient http_;
};

}  // namespace kelmora
