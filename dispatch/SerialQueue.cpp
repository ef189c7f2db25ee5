#include "dispatch/SerialQueue.hpp"

#include <pthread.h>

#include <cstdlib>

namespace kelmora {

SerialQueue::SerialQueue(const std::string& label) : work_(asio::make_work_guard(context_)) {
    thread_ = std::thread([this, name = label.substr(0, 15)] {
        pthread_setname_np(pthread_self(), name.c_str());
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
