#include "session/FetchRecovery.hpp"

#include <array>
#include <chrono>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto silenceBeforeRecovery = 3s;
constexpr std::array<MainExecutor::Duration, FetchRecovery::maxAttempts> pauses{2s, 4s, 8s};

}  // namespace

void FetchRecovery::sample(std::int64_t listeners, TimePoint now) {
    listening_ = listeners >= 1;
    if (!listening_) return;
    heard_ = true;
    lastListener_ = now;
    attempts_ = 0;
    nextDue_.reset();
}

bool FetchRecovery::dropped(TimePoint now) const {
    return heard_ && !listening_ && now - lastListener_ >= silenceBeforeRecovery;
}

bool FetchRecovery::due(TimePoint now) const {
    return dropped(now) && attempts_ < maxAttempts && (!nextDue_ || now >= *nextDue_);
}

void FetchRecovery::attempted(TimePoint now, ReportNote note) {
    if (attempts_ == 0) notes_.clear();
    nextDue_ = now + pauses[static_cast<std::size_t>(attempts_)];
    ++attempts_;
    notes_.push_back(std::move(note));
}

bool FetchRecovery::recovering(TimePoint now) const {
    return dropped(now) && (attempts_ < maxAttempts || (nextDue_ && now < *nextDue_));
}

}  // namespace kelmora
