// Any bytes as an SSDP datagram: what the reader keeps is clean, reads back the same when
// written out again, and the speaker it names has an IPv4 address.
#include "protocol/Ipv4Address.hpp"
#include "protocol/SpeakerSighting.hpp"
#include "protocol/SsdpMessage.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using kelmora::SsdpMessage;

// Aborts rather than asserts, so the checks also hold in builds with NDEBUG.
void check(bool condition) {
    if (!condition) std::abort();
}

bool isClean(std::string_view value) {
    // The explicit length 3 keeps the NUL in the searched set; without it the view would end
    // before that character.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    return value.empty() ||
           (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t');
}

// Builds a datagram from the parsed fields alone, with the target under NT for a notification and
// under ST for a response.
std::string written(const SsdpMessage& message) {
    const bool notify = message.kind == SsdpMessage::Kind::notify;
    std::string text = notify ? "NOTIFY * HTTP/1.1\r\n" : "HTTP/1.1 200 OK\r\n";
    text += "LOCATION: " + message.location + "\r\nUSN: " + message.usn + "\r\n";
    text += (notify ? "NT: " : "ST: ") + message.target + "\r\n";
    if (notify) text += "NTS: " + message.nts + "\r\n";
    return text + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const auto message = SsdpMessage::read(datagram);
    if (!message) return 0;
    // A message that was read proves that the reader accepted the size, so anything above maxSize
    // must have been refused.
    check(size <= SsdpMessage::maxSize);
    for (const auto* value : {&message->location, &message->usn, &message->target, &message->nts})
        check(isClean(*value));
    check(message->usn.find("::") == std::string::npos);
    check(message->kind == SsdpMessage::Kind::notify || message->nts.empty());

    const auto text = written(*message);
    // The rewritten form can be longer than the input, hence the size guard. A refused rewrite
    // fails too, because an empty result does not equal a message.
    if (text.size() <= SsdpMessage::maxSize) check(SsdpMessage::read(text) == message);

    if (const auto sighting = kelmora::SpeakerSighting::of(*message)) {
        // The prefix has seven characters, so a size above 7 demands at least one character after
        // it.
        check(sighting->deviceName.rfind("RINCON_", 0) == 0 && sighting->deviceName.size() > 7);
        if (sighting->change == kelmora::SpeakerSighting::Change::present) {
            check(kelmora::isIPv4Address(sighting->address));
        } else {
            check(sighting->address.empty());
        }
    }
    return 0;
}
