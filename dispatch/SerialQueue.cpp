#include "dispatch/SerialQueue.hpp"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>

namespace kelmora {

SerialQueue::SerialQueue(const std::string& label, Scheduling scheduling) : work_(asio::make_work_guard(context_)) {
    thread_ = std::thread([this, name = label.substr(0, 15), scheduling] {
        pthread_setname_np(pthread_self(), name.c_str());
        if (scheduling == Scheduling::batch) {
            // Where the kernel refuses, the thread keeps the normal policy; nothing else changes.
            const sched_param parameter{};
            pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameter);
        }
        context_.run();
    });
    threadId_ = thread_.get_id();
}

SerialQueue::~SerialQueue() {
    // Joining our own thread would wait forever.
    if (isCurrent()) std::abort();
    work_.reset();
    context_.stop();
    thread_.join();
}

}  // namespace kelmora
