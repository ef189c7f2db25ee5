/*
 * Needs no lock, because the handler is replaced and called on the same queue.
 */
#include "dispatch/Beat.hpp"

#include <cassert>
#include <utility>

namespace kelmora {

void Beat::setHandler(std::function<void()> handler) {
    assert(queue_.isCurrent());
    handler_ = std::move(handler);
}

void Beat::fire() const {
    assert(queue_.isCurrent());
    if (handler_) handler_();
}

}  // namespace kelmora
