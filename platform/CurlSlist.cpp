/*
 * Grows a curl string list line by line and frees the whole chain when its owner is destroyed or
 * assigned over. A move empties the source, so one object at a time frees the chain.
 */
#include "platform/CurlSlist.hpp"

#include <new>
#include <utility>

namespace kelmora {

CurlSlist::~CurlSlist() {
    if (list_) curl_slist_free_all(list_);
}

CurlSlist::CurlSlist(CurlSlist&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

CurlSlist& CurlSlist::operator=(CurlSlist&& other) noexcept {
    if (this != &other) {
        if (list_) curl_slist_free_all(list_);
        list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
}

void CurlSlist::append(const std::string& line) {
    // On failure curl_slist_append leaves the old list untouched and returns nullptr.
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    // Throwing before list_ changes keeps the earlier lines owned and usable.
    if (!grown) throw std::bad_alloc();
    list_ = grown;
}

}  // namespace kelmora
