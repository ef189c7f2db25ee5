#include "protocol/SonosTopology.hpp"

#include "platform/XmlParser.hpp"
#include "protocol/Ipv4Address.hpp"
#include "protocol/LocationHost.hpp"
#include "protocol/SonosError.hpp"

#include <algorithm>
#include <set>

namespace kelmora {

namespace {

using Member = std::map<std::string, std::string>;

class GroupReader final : public XmlParser::Handler {
public:
    explicit GroupReader(std::vector<SonosTopology::Group>& groups) : groups_(groups) {}

    void startElement(const std::string& name, const XmlParser::Attributes& attributes) override {
        if (name == "ZoneGroup") {
            const auto coordinator = attributes.find("Coordinator");
            current_ = SonosTopology::Group{coordinator == attributes.end() ? "" : coordinator->second, {}};
        } else if ((name == "ZoneGroupMember" || name == "Satellite") && current_) {
            current_->members.push_back(attributes);
        }
    }

    void endElement(const std::string& name) override {
        if (name == "ZoneGroup" && current_) {
            groups_.push_back(std::move(*current_));
            current_.reset();
        }
    }

    void characters(std::string_view) override {}

private:
    std::vector<SonosTopology::Group>& groups_;
    std::optional<SonosTopology::Group> current_;
};

std::optional<std::string> attribute(const Member& member, const std::string& name) {
    const auto found = member.find(name);
    if (found == member.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> memberHost(const Member& member) {
    const auto location = attribute(member, "Location");
    if (!location) return std::nullopt;
    return locationHost(*location);
}

// The device names a channel map lists: "name:LF,RF;other:RF" → name, other.
void addPairedNames(std::string_view map, std::vector<std::string>& names) {
    while (!map.empty()) {
        const auto semicolon = map.find(';');
        std::string_view entry = map.substr(0, semicolon);
        entry.remove_prefix(std::min(entry.find_first_not_of(':'), entry.size()));
        if (!entry.empty()) names.emplace_back(entry.substr(0, entry.find(':')));
        if (semicolon == std::string_view::npos) break;
        map.remove_prefix(semicolon + 1);
    }
}

std::vector<std::string> pairedNames(const Member& member) {
    std::vector<std::string> names;
    addPairedNames(attribute(member, "ChannelMapSet").value_or(""), names);
    addPairedNames(attribute(member, "HTSatChanMapSet").value_or(""), names);
    return names;
}

bool holdsDevice(const Member& member, const std::string& uuid) {
    if (attribute(member, "UUID") == uuid) return true;
    const auto names = pairedNames(member);
    return std::find(names.begin(), names.end(), uuid) != names.end();
}

// Every device a group consists of, once: its members and whoever their channel maps name.
std::size_t deviceCount(const SonosTopology::Group& group) {
    std::set<std::string> devices;
    for (const auto& member : group.members) {
        if (auto uuid = attribute(member, "UUID"); uuid && !uuid->empty()) devices.insert(std::move(*uuid));
        for (auto& name : pairedNames(member))
            devices.insert(std::move(name));
    }
    return devices.size();
}

const Member* coordinatorOf(const SonosTopology::Group& group) {
    const auto found = std::find_if(group.members.begin(), group.members.end(), [&](const Member& member) {
        return attribute(member, "UUID") == group.coordinator;
    });
    return found == group.members.end() ? nullptr : &*found;
}

}  // namespace

SonosTopology::SonosTopology(std::string_view xml) {
    GroupReader reader(groups_);
    XmlParser parser(XmlParser::Namespaces::Off, reader);
    if (!parser.parse(xml)) throw SonosError(ErrorKind::invalidTopology);
}

SonosRoom SonosTopology::room(const std::string& address, const std::optional<std::string>& uuid) const {
    const auto noCoordinator = [&] { return SonosError({.kind = ErrorKind::noReachableCoordinator, .host = address}); };
    const auto holds = [&](const Member& member) {
        if (memberHost(member) == address) return true;
        return uuid && holdsDevice(member, *uuid);
    };
    const auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& candidate) {
        return std::any_of(candidate.members.begin(), candidate.members.end(), holds);
    });
    if (group == groups_.end()) throw noCoordinator();

    const Member* coordinator = coordinatorOf(*group);
    if (!coordinator) throw noCoordinator();
    const auto host = memberHost(*coordinator);
    if (!host || !isIPv4Address(*host)) throw noCoordinator();

    SonosRoom room;
    room.address = *host;
    room.name = attribute(*coordinator, "ZoneName").value_or(*host);
    for (const auto& member : group->members) {
        if (auto peer = memberHost(member)) room.peers.push_back(std::move(*peer));
    }
    std::sort(room.peers.begin(), room.peers.end());
    room.peers.erase(std::unique(room.peers.begin(), room.peers.end()), room.peers.end());
    return room;
}

std::vector<HouseholdRoom> SonosTopology::householdRooms() const {
    std::vector<HouseholdRoom> rooms;
    for (const auto& group : groups_) {
        const Member* coordinator = coordinatorOf(group);
        if (group.coordinator.empty() || !coordinator || attribute(*coordinator, "Invisible") == "1") continue;
        const auto host = memberHost(*coordinator);
        if (!host || !isIPv4Address(*host)) continue;
        const bool known = std::any_of(rooms.begin(), rooms.end(), [&](const HouseholdRoom& room) {
            return room.coordinator == group.coordinator;
        });
        if (known) continue;
        rooms.push_back(HouseholdRoom{group.coordinator, *host, attribute(*coordinator, "ZoneName").value_or(*host),
                                      static_cast<int>(deviceCount(group))});
    }
    return rooms;
}

bool SonosTopology::lists(const std::string& deviceName) const {
    return std::any_of(groups_.begin(), groups_.end(), [&](const Group& group) {
        return std::any_of(group.members.begin(), group.members.end(),
                           [&](const Member& member) { return holdsDevice(member, deviceName); });
    });
}

}  // namespace kelmora
