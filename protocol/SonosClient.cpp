/*
 * Turns each speaker operation into one or more HTTP requests and reads the answers as flat
 * name/value fields. Control requests pass through action(), which builds the SOAP call and maps
 * its transport failures, faults and bad replies to SonosError; deviceDescription() sends its own
 * GET. Room lookups combine the topology with the device description, while the transport
 * operations compare stream URIs in normalized form. The client keeps no speaker state between
 * calls, so stopIfCurrent() asks the speaker again before and after its steps.
 */
#include "protocol/SonosClient.hpp"

#include "protocol/DidlLite.hpp"
#include "protocol/GroupVolumeText.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Cancelled.hpp"
#include "runtime/Sleep.hpp"

#include <utility>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

// Limits each request of the stop sequence separately, not the sequence as a whole. Through
// currentURI() it also applies to isCurrentStream() and previousBridgeStream().
constexpr SonosClient::Seconds stopStepTimeout = 3s;

std::string speakerURL(const std::string& address, const std::string& path) {
    return "http://" + address + ":1400" + path;
}

// Argument lists are built outside the coroutines: g++ 12 cannot keep an initializer list in a
// coroutine frame.
using Argument = SoapArguments::value_type;

SoapArguments instanceOnly() {
    return {Argument("InstanceID", "0")};
}

SoapArguments transportURI(const std::string& uri, const std::string& metadata) {
    return {Argument("InstanceID", "0"), Argument("CurrentURI", uri), Argument("CurrentURIMetaData", metadata)};
}

SoapArguments playArguments() {
    return {Argument("InstanceID", "0"), Argument("Speed", "1")};
}

SoapArguments volumeArguments(int volume) {
    return {Argument("InstanceID", "0"), Argument("DesiredVolume", std::to_string(volume))};
}

std::vector<std::pair<std::string, std::string>> soapHeaders(const std::string& service, const std::string& action) {
    return {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPACTION", SoapEnvelope::soapAction(service, action)}};
}

// Keeps a missing field apart from an empty one. Some callers treat the two alike with value_or,
// while currentURI() fails on the first and returns the second.
std::optional<std::string> field(const SonosClient::Fields& fields, const std::string& name) {
    const auto found = fields.find(name);
    if (found == fields.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// The parameters are taken by value so that the coroutine frame owns them: a reference to a
// caller's temporary could dangle once the coroutine is suspended, and address and action are
// still needed for the error after the reply.
Task<SonosClient::Fields> SonosClient::action(std::string address, std::string service, std::string action,
                                              SoapArguments arguments, std::optional<Seconds> timeout) {
    HttpRequest request;
    request.method = "POST";
    request.url = speakerURL(address, SoapEnvelope::controlPath(service));
    request.headers = soapHeaders(service, action);
    request.body = SoapEnvelope::body(service, action, arguments);
    request.timeout = timeout;

    std::optional<HttpResponse> response;
    std::optional<Failure> unanswered;
    // Both handlers fill unanswered, and another exception type leaves the coroutine at once, so
    // an empty response below means that unanswered has a value. The original failure becomes the
    // cause, which keeps a cancellation distinguishable from a network failure.
    try {
        response = co_await http_.send(std::move(request));
    } catch (const HttpFailure&) {
        unanswered = Failure::of(std::current_exception());
    } catch (const Cancelled&) {
        unanswered = Failure::of(std::current_exception());
    }
    if (!response)
        throw SonosError(Failure{.kind = ErrorKind::soapUnanswered, .action = action, .host = address}.withCause(
            std::move(*unanswered)));

    std::optional<Fields> fields;
    try {
        fields = XMLFields(response->body).take();
    } catch (const SonosError&) {
        // Not XML: reported with the status below.
    }
    if (fields) {
        // The fault is looked for before the status, so a fault body is reported with the
        // speaker's own error number whatever HTTP status came with it.
        if (const auto code = field(*fields, "errorCode")) {
            throw SonosError({.kind = ErrorKind::soapFault,
                              .action = action,
                              .host = address,
                              .code = *code,
                              .detail = field(*fields, "errorDescription").value_or(std::string())});
        }
        if (response->status == 200) co_return std::move(*fields);
    }
    // Reached by a body that could not be read as XML, whatever its status, and by readable fields
    // without an errorCode under a status other than 200. The code can therefore be "200" when the
    // status was fine but the body was not.
    throw SonosError({.kind = ErrorKind::soapInvalidReply,
                      .action = action,
                      .host = address,
                      .code = std::to_string(response->status)});
}

// Tries the cheap way first: one topology request and a search by address. Only when that finds no
// usable group does it fetch the description and search the same topology again by device name.
Task<SonosRoom> SonosClient::resolve(std::string address) {
    if (!isIPv4(address)) throw SonosError(ErrorKind::invalidAddress);
    const auto household = co_await topology(address);
    try {
        co_return household.room(address, std::nullopt);
    } catch (const SonosError&) {
        // Perhaps the hidden half of a stereo pair: look for its device name instead.
    }
    const auto description = co_await deviceDescription(address);
    std::optional<std::string> deviceName = field(description, "UDN");
    if (deviceName) {
        // The topology is searched for the bare device name, so "uuid:RINCON_1" must become
        // "RINCON_1". After an erase the search goes on from the same position, which also catches
        // a prefix that directly follows.
        for (auto at = deviceName->find("uuid:"); at != std::string::npos; at = deviceName->find("uuid:", at)) {
            deviceName->erase(at, 5);
        }
    }
    // Without a UDN the name is absent, and this second search fails just as the first did, now
    // letting the error reach the caller.
    co_return household.room(address, deviceName);
}

Task<SonosTopology> SonosClient::topology(std::string address) {
    const auto reply = co_await action(address, "ZoneGroupTopology", "GetZoneGroupState", {}, std::nullopt);
    const auto state = field(reply, "ZoneGroupState");
    // An empty state is refused here, so the caller learns that the speaker sent no topology
    // rather than that its XML was invalid.
    if (!state || state->empty()) throw SonosError(ErrorKind::noTopology);
    co_return SonosTopology(*state);
}

Task<SonosClient::Fields> SonosClient::deviceDescription(std::string address) {
    HttpRequest request;
    request.method = "GET";
    request.url = speakerURL(address, "/xml/device_description.xml");
    const auto response = co_await http_.send(std::move(request));
    if (response.status != 200) throw SonosError(ErrorKind::deviceDescriptionUnreadable);
    co_return XMLFields(response.body).take();
}

// Prefers the speaker's own description and needs the topology only if that is unreadable,
// unanswered or has an empty name. A cancellation that arrives as Cancelled is not caught here and
// ends the operation.
Task<std::string> SonosClient::roomName(std::string address) {
    if (!isIPv4(address)) throw SonosError(ErrorKind::invalidAddress);
    std::optional<std::string> name;
    try {
        name = field(co_await deviceDescription(address), "roomName");
    } catch (const SonosError&) {
        // Fall back to the topology's zone name.
    } catch (const HttpFailure&) {
        // The same.
    }
    if (name && !name->empty()) co_return *name;
    const auto room = co_await resolve(address);
    // room() puts the address in place of a missing zone name, so equality of the two means that
    // there is no name to return.
    if (room.name == room.address) throw SonosError({.kind = ErrorKind::noRoomName, .host = address});
    co_return room.name;
}

// Returns the URI actually sent, which differs in form from httpURL; this is the value to hand to
// isCurrentStream() or stopIfCurrent() later. The metadata is built from the same URI so that both
// describe one stream.
Task<std::string> SonosClient::setStream(std::string coordinator, std::string httpURL, AudioFormat format) {
    auto uri = streamURI(httpURL, format);
    co_await action(coordinator, "AVTransport", "SetAVTransportURI", transportURI(uri, DidlLite::metadata(uri, format)),
                    std::nullopt);
    co_return uri;
}

Task<void> SonosClient::play(std::string coordinator) {
    co_await action(coordinator, "AVTransport", "Play", playArguments(), std::nullopt);
}

Task<std::string> SonosClient::transportState(std::string coordinator, std::optional<Seconds> timeout) {
    const auto reply = co_await action(coordinator, "AVTransport", "GetTransportInfo", instanceOnly(), timeout);
    co_return field(reply, "CurrentTransportState").value_or(std::string());
}

Task<TransportInfo> SonosClient::transportInfo(std::string coordinator, std::optional<Seconds> timeout) {
    const auto reply = co_await action(coordinator, "AVTransport", "GetTransportInfo", instanceOnly(), timeout);
    co_return TransportInfo{field(reply, "CurrentTransportState").value_or(std::string()),
                            field(reply, "CurrentTransportStatus").value_or(std::string())};
}

Task<std::string> SonosClient::currentURI(std::string coordinator) {
    const auto reply = co_await action(coordinator, "AVTransport", "GetMediaInfo", instanceOnly(), stopStepTimeout);
    auto uri = field(reply, "CurrentURI");
    // Only a missing field is an error. An empty URI is a valid answer and simply matches no
    // stream being looked for.
    if (!uri) throw SonosError(ErrorKind::noCurrentSource);
    co_return std::move(*uri);
}

Task<bool> SonosClient::isCurrentStream(std::string coordinator, std::string uri) {
    const auto current = co_await currentURI(coordinator);
    co_return StreamUri::normalized(current) == StreamUri::normalized(uri);
}

Task<std::optional<std::string>> SonosClient::previousBridgeStream(std::string coordinator, std::string host,
                                                                   std::uint16_t port) {
    auto current = co_await currentURI(coordinator);
    if (!StreamUri::isBridgeStream(current, host, port)) co_return std::nullopt;
    co_return std::move(current);
}

// Every destructive step is preceded by a check that the group still has this stream, so a source
// someone else has started meanwhile is left alone. Failures of Stop and of the clearing request
// are only remembered, because the speaker's state decides the outcome; a failing query ends the
// operation at once.
Task<void> SonosClient::stopIfCurrent(std::string coordinator, std::string uri) {
    if (!co_await isCurrentStream(coordinator, uri)) co_return;

    std::optional<SonosError> stopFailure;
    try {
        co_await action(coordinator, "AVTransport", "Stop", instanceOnly(), stopStepTimeout);
    } catch (const SonosError& failure) {
        stopFailure = failure;
    }
    // Stop can take effect while the URI stays loaded, so the source is checked again; if it has
    // changed, clearing it would unload somebody else's.
    if (!co_await isCurrentStream(coordinator, uri)) co_return;

    std::optional<SonosError> clearFailure;
    try {
        // An empty URI with empty metadata unloads the source.
        co_await action(coordinator, "AVTransport", "SetAVTransportURI", transportURI("", ""), stopStepTimeout);
    } catch (const SonosError& failure) {
        clearFailure = failure;
    }

    const auto wanted = StreamUri::normalized(uri);
    std::string state;
    // Asks up to four times. Polls 1 to 3 are each followed by a 300 ms pause and poll 4 leaves
    // the loop, so the pauses add up to at most 900 ms, on top of two requests per poll.
    for (int poll = 1;; ++poll) {
        state = co_await transportState(coordinator, stopStepTimeout);
        const auto current = co_await currentURI(coordinator);
        // Any one of the three is enough: a different source means the stream is gone even if the
        // group is playing, and a stopped group counts even if it still names the old URI.
        if (StreamUri::normalized(current) != wanted || state == "STOPPED" || state == "NO_MEDIA_PRESENT") co_return;
        if (poll == 4) break;
        co_await sleepFor(std::chrono::milliseconds(300));
    }

    const Failure stillOpen{.kind = ErrorKind::oldStreamStillOpen, .detail = state};
    // The clearing failure is the later one and wins over the stop failure. If both requests
    // succeeded, the error carries only the last state seen.
    if (const auto& remembered = clearFailure ? clearFailure : stopFailure) {
        throw SonosError(stillOpen.withCause(remembered->failure()));
    }
    throw SonosError(stillOpen);
}

Task<int> SonosClient::groupVolume(std::string coordinator) {
    if (!isIPv4(coordinator)) throw SonosError(ErrorKind::invalidCoordinator);
    const auto reply =
        co_await action(coordinator, "GroupRenderingControl", "GetGroupVolume", instanceOnly(), std::nullopt);
    // A missing field becomes an empty text, which has no digits and so ends as invalidGroupVolume
    // too.
    const auto volume = parseGroupVolume(field(reply, "CurrentVolume").value_or(std::string()));
    if (!volume) throw SonosError(ErrorKind::invalidGroupVolume);
    co_return *volume;
}

Task<void> SonosClient::setGroupVolume(int volume, std::string coordinator) {
    // Refused before anything is sent: 0 and 100 pass, -1 and 101 do not.
    if (!isIPv4(coordinator) || volume < 0 || volume > 100) {
        throw SonosError(ErrorKind::invalidVolumeRequest);
    }
    // The snapshot must come first: it records how the players' volumes relate, and SetGroupVolume
    // changes them in that proportion. If it fails, the volume is not touched.
    co_await action(coordinator, "GroupRenderingControl", "SnapshotGroupVolume", instanceOnly(), std::nullopt);
    co_await action(coordinator, "GroupRenderingControl", "SetGroupVolume", volumeArguments(volume), std::nullopt);
}

}  // namespace kelmora
