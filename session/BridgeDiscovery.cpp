/*
 * Starts a speaker search with the environment's network search and returns the search object.
 */
#include "session/Bridge.hpp"
#include "session/SpeakerSearch.hpp"

#include <cassert>

namespace kelmora {

std::shared_ptr<SpeakerSearch> Bridge::searchSpeakers() {
    assert(executor_.isCurrent());
    return SpeakerSearch::start(executor_, environment_.searchNetwork);
}

}  // namespace kelmora
