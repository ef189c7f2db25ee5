#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelmora {

// A speaker on port 1400 of a loopback address of its own, for tests. It answers the
// ZoneGroupTopology, AVTransport and GroupRenderingControl control URLs (by SOAPACTION) and
// GET /xml/device_description.xml from programmable state, like a real speaker: replies are
// UPnP SOAP envelopes, faults are UPnP faults, and every request is recorded.
//
// The server runs on a thread of its own. Every public member may be called from any thread.
// Each connection carries one exchange and is closed after the reply ("Connection: close").
//
// Addresses: FakeSpeaker() takes the first free address of 127.0.0.10 … 127.0.0.250, so test
// processes running side by side never share one. Nothing of this class ever listens on
// 127.0.0.2 … 127.0.0.9: those serve as speakers that cannot be reached.
class FakeSpeaker {
public:
    using Clock = std::chrono::steady_clock;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    static constexpr unsigned short kPort = 1400;
    // The reaction key of GET /xml/device_description.xml (SOAP requests use their action name).
    static constexpr const char* kDeviceDescription = "DeviceDescription";

    // What a speaker knows. Actions read and change it as described at each field.
    struct State {
        // The topology document in plain text; GetZoneGroupState escapes it into its reply.
        std::string zoneGroupState;
        // GetTransportInfo reports both; Play sets "PLAYING", Stop "STOPPED". A speaker that
        // failed to play reports an error status instead of "OK".
        std::string transportState = "STOPPED";
        std::string transportStatus = "OK";
        // SetAVTransportURI sets both (the empty URI clears them); GetMediaInfo reports them.
        std::string currentURI;
        std::string currentURIMetaData;
        // GetGroupVolume reports it as written; SetGroupVolume stores "DesiredVolume" as sent.
        std::string groupVolume = "20";
        // SnapshotGroupVolume counts here.
        int volumeSnapshots = 0;
        // The device description's fields; an absent field is left out of the document.
        std::optional<std::string> udn = "uuid:RINCON_000E58FAKE0101400";
        std::optional<std::string> roomName = "Wohnzimmer";
    };

    // One request as it arrived.
    struct Request {
        std::string method;
        std::string path;
        std::string soapAction;  // the SOAPACTION header as sent, quotes included; empty without one
        std::string action;      // the action named by SOAPACTION ("Play"), or kDeviceDescription
        Headers headers;         // in arrival order, names as sent
        std::string body;
        std::string peer;  // the client's IPv4 address
        Clock::time_point arrival;
    };

    // How to answer a request instead of (or besides) the normal answer.
    struct Reaction {
        enum class Kind { Normal, Fault, Raw, Silence };

        // The normal answer; useful with after() or changing().
        static Reaction normal() { return {}; }
        // A UPnP fault envelope (errorDescription left out when none is given); the state is not changed.
        static Reaction fault(int code, std::optional<std::string> description = std::nullopt, int httpStatus = 500);
        // This status line, body and extra headers, nothing else; the state is not changed.
        static Reaction raw(int status, std::string body, Headers headers = {});
        // Accept, read the request and never answer; the connection is held until the fake ends.
        static Reaction silence();

        // Answer only after this delay (the state is read and changed on arrival).
        Reaction after(std::chrono::milliseconds wait) &&;
        // Run `effect` on the state when the request arrives, before the answer is made. It runs
        // under the fake's lock: it must not call the fake.
        Reaction changing(std::function<void(State&)> effect) &&;

        Kind kind = Kind::Normal;
        int status = 200;
        int faultCode = 0;
        std::optional<std::string> faultDescription;
        std::string body;
        Headers headers;
        std::chrono::milliseconds delay{0};
        std::function<void(State&)> effect;
    };

    // Binds the first free address of the range; throws std::runtime_error when none is free.
    FakeSpeaker();
    // Binds exactly this address; throws std::system_error when that fails.
    explicit FakeSpeaker(const std::string& address);
    ~FakeSpeaker();
    FakeSpeaker(const FakeSpeaker&) = delete;
    FakeSpeaker& operator=(const FakeSpeaker&) = delete;

    const std::string& address() const;
    // "http://<address>:1400/xml/device_description.xml", as a topology's "Location" names it.
    std::string location() const;

    State state() const;
    void update(const std::function<void(State&)>& change);
    void setTopology(std::string zoneGroupState);
    void setTransportState(std::string state);
    void setCurrentURI(std::string uri);
    void setGroupVolume(std::string volume);
    void setDeviceDescription(std::optional<std::string> udn, std::optional<std::string> roomName);

    // Every later request of `action` gets this reaction.
    void react(const std::string& action, Reaction reaction);
    // Only the next request of `action` does; queued in order, and used before react()'s.
    void reactOnce(const std::string& action, Reaction reaction);
    void clearReactions();

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& action) const;
    // The DesiredVolume of every SetGroupVolume received, in order.
    std::vector<int> groupVolumesSet() const;
    // Waits until at least `count` requests have arrived; false when the time ran out first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void clearRequests();

    // Reply bodies as a speaker writes them, for raw reactions.
    static std::string soapResponse(const std::string& service, const std::string& action,
                                    const std::vector<std::pair<std::string, std::string>>& fields);
    static std::string soapFault(int code, const std::optional<std::string>& description);

private:
    class Server;
    std::unique_ptr<Server> server_;
};

}  // namespace kelmora
