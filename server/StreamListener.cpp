/*
 * Adapts TcpListener to the StreamListener interface by passing each call straight on, and
 * supplies the factory that StreamServer uses to make such listeners.
 */
#include "server/StreamListener.hpp"

#include <utility>

namespace kelmora {

namespace {

class TcpStreamListener final : public StreamListener {
public:
    explicit TcpStreamListener(std::shared_ptr<TcpListener> listener) : listener_(std::move(listener)) {}

    void setStateHandler(StateHandler handler) override { listener_->setStateHandler(std::move(handler)); }
    void setConnectionHandler(ConnectionHandler handler) override {
        listener_->setConnectionHandler(std::move(handler));
    }
    void start() override { listener_->start(); }
    void cancel() override { listener_->cancel(); }

private:
    std::shared_ptr<TcpListener> listener_;
};

}  // namespace

StreamListenerFactory tcpStreamListeners() {
    return [](SerialQueue& queue, const std::string& host, std::uint16_t port,
              std::error_code& error) -> std::shared_ptr<StreamListener> {
        // On failure the cause travels in `error`, which create() receives directly; the null
        // result makes the StreamServer constructor throw an exception built from it.
        auto listener = TcpListener::create(queue, host, port, error);
        if (!listener) return nullptr;
        return std::make_shared<TcpStreamListener>(std::move(listener));
    };
}

}  // namespace kelmora
