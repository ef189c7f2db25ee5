/*
 * Moves audio units from a ring into one unit under way, and from there into a log of finished
 * units. push() fills the ring, unwritten() draws the next unit once none is under way, and
 * written() must then report the count taken, or the same bytes are offered again. Skips touch
 * only the ring; what they ask beyond it stays as a debt that push() pays off with arriving units.
 */
#include "server/ListenerBacklog.hpp"

#include <algorithm>
#include <utility>

namespace kelmora {

void ListenerBacklog::begin(TcpConnection::SharedBytes header) {
    units_.resize(unitCapacity);
    records_.resize(recordCapacity);
    current_ = {std::move(header), Micros::zero()};
    offset_ = 0;
}

void ListenerBacklog::push(TcpConnection::SharedBytes bytes, Micros duration) {
    if (!bytes || bytes->empty()) return;
    // A debt remains only after skip() has emptied the ring, so dropping the newcomer still skips
    // oldest first. On a full ring skipFront() frees a slot and the unit is queued.
    if (owed_ > Micros::zero() || (count_ == unitCapacity && !skipFront())) {
        owed_ -= std::min(owed_, duration);
        skipped_ += duration;
        ++skippedUnits_;
        return;
    }
    units_[(first_ + count_) % unitCapacity] = {std::move(bytes), duration};
    ++count_;
    queued_ += duration;
}

ListenerBacklog::Unit ListenerBacklog::takeFront() {
    Unit unit = std::move(units_[first_]);
    first_ = (first_ + 1) % unitCapacity;
    --count_;
    queued_ -= unit.duration;
    return unit;
}

bool ListenerBacklog::skipFront() {
    if (count_ == 0) return false;
    const Unit unit = takeFront();
    skipped_ += unit.duration;
    ++skippedUnits_;
    owed_ -= std::min(owed_, unit.duration);
    return true;
}

std::span<const std::uint8_t> ListenerBacklog::unwritten() {
    if (!current_.bytes) {
        if (count_ == 0) return {};
        current_ = takeFront();
        offset_ = 0;
    }
    return std::span(*current_.bytes).subspan(offset_);
}

void ListenerBacklog::written(std::size_t count) {
    offset_ += count;
    handedOver_ += count;
    if (current_.bytes && offset_ >= current_.bytes->size()) {
        remember(current_.bytes->size(), current_.duration);
        handedOverAudio_ += current_.duration;
        current_ = {};
        offset_ = 0;
    }
}

void ListenerBacklog::remember(std::size_t bytes, Micros duration) {
    records_[nextRecord_] = {static_cast<std::uint32_t>(bytes), static_cast<std::uint32_t>(duration.count())};
    nextRecord_ = (nextRecord_ + 1) % recordCapacity;
    recordCount_ = std::min(recordCount_ + 1, recordCapacity);
}

void ListenerBacklog::skip(Micros duration) {
    owed_ += duration;
    // With 20 ms units, a skip of 50 ms drops three: the debt runs 50, 30, 10, 0, clamped so that
    // the excess earns no credit.
    while (owed_ > Micros::zero() && skipFront()) {
    }
}

void ListenerBacklog::keepAtMost(Micros limit) {
    while (waiting() > limit && skipFront()) {
    }
}

ListenerBacklog::Micros ListenerBacklog::waiting() const {
    Micros unsent = queued_;
    if (current_.bytes) {
        const auto size = static_cast<std::int64_t>(current_.bytes->size());
        unsent += Micros(current_.duration.count() * (size - static_cast<std::int64_t>(offset_)) / size);
    }
    // The debt can exceed the unsent share of the unit under way, hence the floor at zero.
    return std::max(unsent - owed_, Micros::zero());
}

ListenerBacklog::Micros ListenerBacklog::lastHandedOver(std::uint64_t bytes) const {
    std::int64_t micros = 0;
    auto share = [&](std::uint64_t size, std::int64_t duration) {
        const std::uint64_t taken = std::min(bytes, size);
        micros += size == 0 ? 0 : static_cast<std::int64_t>(taken * static_cast<std::uint64_t>(duration) / size);
        bytes -= taken;
    };
    // Newest bytes first: with 250 of 1000 bytes of a 20 ms unit written, a query for 450 bytes
    // counts 5 ms here and seeks the other 200 in the log.
    if (current_.bytes && offset_ > 0)
        share(offset_, current_.duration.count() * static_cast<std::int64_t>(offset_) /
                           static_cast<std::int64_t>(current_.bytes->size()));
    for (std::size_t i = 1; i <= recordCount_ && bytes > 0; ++i) {
        const Record& record = records_[(nextRecord_ + recordCapacity - i) % recordCapacity];
        share(record.bytes, record.micros);
    }
    return Micros(micros);
}

}  // namespace kelmora
