/*
 * Parses a household's zone group XML once, in the constructor, and answers questions about it
 * from the stored groups. GroupReader fills those groups while the parser runs, keeping members
 * and satellites in one flat list beside a parallel list of who holds whom. room() finds the group
 * of one speaker and the coordinator to send commands to; householdRooms() folds hidden devices
 * into visible rooms. Both depend on holdsDevice(), which also recognises a device that is named
 * only in another member's channel map.
 */
#include "protocol/SonosTopology.hpp"

#include "platform/XmlParser.hpp"
#include "protocol/Ipv4Address.hpp"
#include "protocol/LocationHost.hpp"
#include "protocol/SonosError.hpp"

#include <algorithm>
#include <set>
#include <span>

namespace kelmora {

namespace {

using Member = std::map<std::string, std::string>;

// Collects one group at a time in current_ and appends it to the caller's vector when its element
// closes. The vector is held by reference and must outlive the reader.
class GroupReader final : public XmlParser::Handler {
public:
    explicit GroupReader(std::vector<SonosTopology::Group>& groups) : groups_(groups) {}

    void startElement(const std::string& name, const XmlParser::Attributes& attributes) override {
        if (name == "ZoneGroup") {
            const auto coordinator = attributes.find("Coordinator");
            current_ = SonosTopology::Group{coordinator == attributes.end() ? "" : coordinator->second, {}, {}};
            openMember_.reset();
        } else if ((name == "ZoneGroupMember" || name == "Satellite") && current_) {
            const bool member = name == "ZoneGroupMember";
            // heldBy gets one entry for each entry of members, so an index is valid in both. A
            // player P with a satellite S inside gives members P, S and heldBy none, 0. The index
            // is taken before the push, when the size is still this member's own position.
            current_->heldBy.push_back(member ? std::nullopt : openMember_);
            if (member) openMember_ = current_->members.size();
            current_->members.push_back(attributes);
        }
    }

    void endElement(const std::string& name) override {
        // Without this a satellite outside the player's element would be counted as part of the
        // previous player.
        if (name == "ZoneGroupMember") openMember_.reset();
        if (name == "ZoneGroup" && current_) {
            groups_.push_back(std::move(*current_));
            current_.reset();
        }
    }

    void characters(std::string_view) override {}

private:
    std::vector<SonosTopology::Group>& groups_;
    std::optional<SonosTopology::Group> current_;
    std::optional<std::size_t> openMember_;  // the member whose element is open, in current_
};

std::optional<std::string> attribute(const Member& member, const std::string& name) {
    const auto found = member.find(name);
    if (found == member.end()) return std::nullopt;
    return found->second;
}

// Absent both when the member has no Location and when its Location names no host.
std::optional<std::string> memberHost(const Member& member) {
    const auto location = attribute(member, "Location");
    if (!location) return std::nullopt;
    return locationHost(*location);
}

// The device names a channel map lists: "name:LF,RF;other:RF" → name, other.
void addPairedNames(std::string_view map, std::vector<std::string>& names) {
    // For "A:LF,RF;B:RF" the first pass takes "A:LF,RF" and adds A, the second takes "B:RF" and
    // adds B. Leading colons are dropped; an entry with nothing else gives npos, which min() cuts
    // to the entry's length, leaving it empty and skipped.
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
    // The view refers to a temporary string that lives until the call ends, which is enough
    // because the names are copied out.
    addPairedNames(attribute(member, "ChannelMapSet").value_or(""), names);
    addPairedNames(attribute(member, "HTSatChanMapSet").value_or(""), names);
    return names;
}

// A device belongs to a member if it is that member or is named in one of its channel maps, which
// is how the hidden half of a stereo pair leads to its visible partner.
bool holdsDevice(const Member& member, const std::string& uuid) {
    if (attribute(member, "UUID") == uuid) return true;
    const auto names = pairedNames(member);
    return std::find(names.begin(), names.end(), uuid) != names.end();
}

// Every device a room consists of, once: its player, whoever the player's channel maps name, and
// the satellites that sit in it.
int deviceCount(const SonosTopology::Group& group, std::size_t player) {
    // The set removes the overlap between the sources: a satellite S that is both named in the
    // channel map of P and nested in P counts once, so P and S give 2.
    std::set<std::string> devices;
    if (auto uuid = attribute(group.members[player], "UUID"); uuid && !uuid->empty()) devices.insert(std::move(*uuid));
    for (auto& name : pairedNames(group.members[player]))
        devices.insert(std::move(name));
    for (std::size_t satellite = 0; satellite < group.members.size(); ++satellite) {
        if (group.heldBy[satellite] != player) continue;
        if (auto uuid = attribute(group.members[satellite], "UUID"); uuid && !uuid->empty())
            devices.insert(std::move(*uuid));
    }
    return static_cast<int>(devices.size());
}

// A member the speakers' app shows as a room: a visible player, not a bridge, reachable by IPv4.
bool isRoom(const SonosTopology::Group& group, std::size_t index) {
    const Member& member = group.members[index];
    // An entry in heldBy marks a satellite, which is counted with its player instead of being
    // listed.
    if (group.heldBy[index] || attribute(member, "Invisible") == "1" || attribute(member, "IsZoneBridge") == "1") {
        return false;
    }
    const auto host = memberHost(member);
    return !attribute(member, "UUID").value_or("").empty() && host && isIPv4Address(*host);
}

// The pointer leads into the group's own member list, so it is valid only as long as that list is
// unchanged.
const Member* coordinatorOf(const SonosTopology::Group& group) {
    const auto found = std::find_if(group.members.begin(), group.members.end(), [&](const Member& member) {
        return attribute(member, "UUID") == group.coordinator;
    });
    return found == group.members.end() ? nullptr : &*found;
}

// Each room of one group names the others, the coordinator's room first.
void nameGroupedRooms(std::span<HouseholdRoom> group, std::optional<std::size_t> coordinatorRoom) {
    // For rooms A, B, C with B as the coordinator's, A gets B, C; B gets A, C; and C gets B, A.
    // Without a coordinator room the comparison never holds and the names keep their list order.
    for (std::size_t room = 0; room < group.size(); ++room) {
        auto& names = group[room].groupedWith;
        for (std::size_t other = 0; other < group.size(); ++other) {
            if (other == room) continue;
            names.insert(other == coordinatorRoom ? names.begin() : names.end(), group[other].name);
        }
    }
}

}  // namespace

SonosTopology::SonosTopology(std::string_view xml) {
    GroupReader reader(groups_);
    XmlParser parser(XmlParser::Namespaces::Off, reader);
    // A failed parse throws out of the constructor, so no topology with half-read groups can
    // exist.
    if (!parser.parse(xml)) throw SonosError(ErrorKind::invalidTopology);
}

// Searches by host address and, if a device name is given, by that as well. No matching group, a
// coordinator that is not among the members and a coordinator without an IPv4 host all end in the
// same error, which names the address asked for.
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
    // This is the coordinator's address, which may differ from the one asked for.
    room.address = *host;
    room.name = attribute(*coordinator, "ZoneName").value_or(*host);
    for (const auto& member : group->members) {
        if (auto peer = memberHost(member)) room.peers.push_back(std::move(*peer));
    }
    // unique() removes only neighbouring duplicates, so the sort has to come first.
    std::sort(room.peers.begin(), room.peers.end());
    room.peers.erase(std::unique(room.peers.begin(), room.peers.end()), room.peers.end());
    return room;
}

std::vector<HouseholdRoom> SonosTopology::householdRooms() const {
    std::vector<HouseholdRoom> rooms;
    // Spans all groups: a device that appears in two of them is listed only with the first.
    std::set<std::string> listed;
    for (const auto& group : groups_) {
        const Member* coordinator = group.coordinator.empty() ? nullptr : coordinatorOf(group);
        const auto coordinatorHost = coordinator ? memberHost(*coordinator) : std::nullopt;
        if (!coordinatorHost || !isIPv4Address(*coordinatorHost)) continue;  // nothing in it can be streamed to

        // Marks where this group's rooms begin in the common list; coordinatorRoom counts from
        // here.
        const auto first = rooms.size();
        std::optional<std::size_t> coordinatorRoom;  // the room the coordinator is, or is part of
        for (std::size_t index = 0; index < group.members.size(); ++index) {
            if (!isRoom(group, index)) continue;
            const Member& player = group.members[index];
            HouseholdRoom room;
            room.device = *attribute(player, "UUID");
            if (!listed.insert(room.device).second) continue;
            room.address = *memberHost(player);
            room.name = attribute(player, "ZoneName").value_or(room.address);
            room.members = deviceCount(group, index);
            // Runs before the push, so the difference is the index the room is about to get: with
            // 5 rooms listed and first at 3, it is 2. The coordinator may also be a hidden device
            // named in this player's channel map.
            if (!coordinatorRoom && holdsDevice(player, group.coordinator)) coordinatorRoom = rooms.size() - first;
            rooms.push_back(std::move(room));
        }
        // The span is taken after the group's last push, since growing the vector could move the
        // rooms and leave it dangling.
        nameGroupedRooms(std::span(rooms).subspan(first), coordinatorRoom);
    }
    return rooms;
}

// Also true for a device that has no member entry of its own and is only named in a channel map.
bool SonosTopology::lists(const std::string& deviceName) const {
    return std::any_of(groups_.begin(), groups_.end(), [&](const Group& group) {
        return std::any_of(group.members.begin(), group.members.end(),
                           [&](const Member& member) { return holdsDevice(member, deviceName); });
    });
}

}  // namespace kelmora
