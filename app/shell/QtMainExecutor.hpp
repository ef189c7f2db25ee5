#pragma once

#include "runtime/MainExecutor.hpp"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace kelmora {

// The engine's main executor on the Qt event loop of the thread that creates it (the GUI
// thread). Posted work runs as queued events; delayed work waits in a list of its own, ordered
// by deadline and then by posting order, and runs once the steady clock has reached its
// deadline, never earlier.
//
// post() may be called from any thread while the executor exists; everything else only on the
// creating thread. The QApplication must outlive it.
class QtMainExecutor final : public MainExecutor {
public:
    QtMainExecutor();
    // Destroys what is left of the jobs still suspended on it, while post() still works; work
    // that never ran is dropped without running.
    ~QtMainExecutor() override;

    void post(std::function<void()> work) override;
    void postAfter(Duration delay, std::function<void()> work) override;
    TimePoint now() const override;

private:
    void runDueTimers();
    void armTimer();

    QObject receiver_;  // the target of posted work; its pending events go with it
    QTimer timer_;      // single shot, armed for the earliest deadline
    std::uint64_t nextSequence_ = 0;
    std::multimap<std::pair<TimePoint, std::uint64_t>, std::function<void()>> timers_;
};

}  // namespace kelmora
