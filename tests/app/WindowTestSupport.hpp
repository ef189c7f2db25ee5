#pragma once

// What the suites of the windows share: a controller whose speaker search sends nothing (or only
// to a responder on loopback), speakers as searches and households describe them, and finding
// widgets by what they show (the fake speaker that fetches what it plays is ListeningSpeaker).
// Main (test) thread only.

#include "tests/app/AppTestEnvironment.hpp"
#include "tests/session/ListeningSpeaker.hpp"
#include "tests/support/FakeSpeaker.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kelmora::testing {

// The speaker search of every view test goes nowhere: no interface to send from.
inline Bridge::Environment quietEnvironment(ToneCaptureBackend::Settings tone = {}) {
    auto environment = toneEnvironment(tone);
    environment.searchNetwork.interfaces = [] { return std::vector<std::string>(); };
    return environment;
}

// A search that asks only a responder on 127.0.0.1 at `port`.
inline SearchNetwork loopbackSearch(std::uint16_t port) {
    return SearchNetwork{[] { return std::vector<std::string>{"127.0.0.1"}; }, "127.0.0.1", port};
}

// A household in which `speaker`, the device `device`, is alone in its group in the room `room`.
inline std::string roomTopology(const FakeSpeaker& speaker, const std::string& device, const std::string& room) {
    return "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"" + device + "\" ID=\"" + device +
           ":1\"><ZoneGroupMember UUID=\"" + device + "\" Location=\"" + speaker.location() + "\" ZoneName=\"" + room +
           "\"/></ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>";
}

// A speaker's answer to a search, as speakers word it, for a responder on loopback; the speaker
// sends it from its own address.
inline std::string searchAnswer(const FakeSpeaker& speaker, const std::string& device) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + speaker.location() +
           "\r\nSERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
           "USN: uuid:" +
           device + "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
}

// The visible widget of type W whose accessible name or text is `name`, inside `root`.
template <class W>
W* findVisible(QWidget& root, const QString& name) {
    for (auto* widget : root.findChildren<W*>()) {
        if (!widget->isVisibleTo(&root)) continue;
        if (widget->accessibleName() == name) return widget;
        if constexpr (std::is_base_of_v<QAbstractButton, W> || std::is_base_of_v<QLabel, W>) {
            if (widget->text() == name) return widget;
        }
    }
    return nullptr;
}

}  // namespace kelmora::testing
