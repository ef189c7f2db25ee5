#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace kelmora {

// A list of callbacks told about every change of an observable object, so that a view can
// redraw. Toolkit-free: the Qt side adapts it to its own signals. Main thread only: the thread
// that created the list, asserted on every call.
class Observers {
public:
    using Callback = std::function<void()>;

private:
    struct List {
        std::map<std::uint64_t, Callback> callbacks;
        std::uint64_t nextID = 1;
    };

public:
    // Keeps the callback registered for as long as the token lives.
    class Token {
    public:
        Token() = default;
        Token(std::weak_ptr<List> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        Token(Token&& other) noexcept : list_(std::move(other.list_)), id_(other.id_) { other.list_.reset(); }
        Token& operator=(Token&& other) noexcept {
            if (this != &other) {
                release();
                list_ = std::move(other.list_);
                id_ = other.id_;
                other.list_.reset();
            }
            return *this;
        }
        ~Token() { release(); }

    private:
        void release() {
            if (auto list = list_.lock()) list->callbacks.erase(id_);
            list_.reset();
        }
        std::weak_ptr<List> list_;
        std::uint64_t id_ = 0;
    };

    [[nodiscard]] Token observe(Callback callback) {
        assert(onOwnerThread());
        const auto id = list_->nextID++;
        list_->callbacks.emplace(id, std::move(callback));
        return Token(list_, id);
    }

    void notify() const {
        assert(onOwnerThread());
        // A callback may add or drop observers: walk the ids present now and skip the dropped.
        std::vector<std::uint64_t> ids;
        for (const auto& entry : list_->callbacks) ids.push_back(entry.first);
        for (auto id : ids) {
            auto found = list_->callbacks.find(id);
            if (found == list_->callbacks.end()) continue;
            auto callback = found->second;  // the callback may drop itself
            callback();
        }
    }

private:
    bool onOwnerThread() const { return std::this_thread::get_id() == owner_; }

    std::shared_ptr<List> list_ = std::make_shared<List>();
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace kelmora
