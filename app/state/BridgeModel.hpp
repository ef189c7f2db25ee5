#pragma once

#include "protocol/Failure.hpp"
#include "protocol/SonosRoom.hpp"
#include "runtime/Job.hpp"
#include "runtime/MainExecutor.hpp"
#include "runtime/Task.hpp"
#include "session/Bridge.hpp"
#include "session/SpeakerSearch.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kelmora {

namespace detail {
template <class T>
struct ValueCallbackOf {
    using type = std::function<void(T)>;
};
template <>
struct ValueCallbackOf<void> {
    using type = std::function<void()>;
};
}  // namespace detail

// Called with the value of a finished task (nothing for Task<void>).
template <class T>
using ValueCallback = typename detail::ValueCallbackOf<T>::type;
// Called with the failure of a task.
using FailureCallback = std::function<void(const Failure& failure)>;

// The views' side of the session controller: they read its fields through bridge(), redraw on
// changed(), and start every operation here. Each operation runs as a job on the main executor
// that holds the controller, so the controller outlives every job that uses it.
//
// Main thread only.
class BridgeModel : public QObject {
    Q_OBJECT

public:
    // What the connection check of the editor and the assistant found.
    struct ConnectionCheck {
        SonosRoom room;
        std::string localAddress;
    };

    BridgeModel(MainExecutor& executor, std::shared_ptr<Bridge> bridge);
    // Cancels the volume read started here; other jobs run on.
    ~BridgeModel() override;

    const Bridge& bridge() const { return *bridge_; }

    // Whether a speaker's address as the user typed it can be used (a stream started on it, a
    // check run and a volume read for it): trimmed, it is an IPv4 address.
    static bool isSpeakerAddress(std::string_view typed);
    // Whether a stream can start on `target` now: none runs, the controller is not busy and the
    // target is a speaker's address.
    bool canStart(std::string_view target) const;
    MainExecutor& executor() const { return executor_; }

    // Undoes what a crashed run left on the sound server. Queued ahead of every capture started
    // after it, so it comes first when it is called before anything else.
    void repairAudioRouting();
    // The operations; they report through the controller's fields.
    void start(Bridge::StartRequest request);
    void stop();
    void probe(std::string target, std::string override);
    // Cancels the read started before through the model and starts a new one.
    void readVolume(std::string target);
    void changeVolume(int value, std::string target);
    // Stops the stream and the server; `done` runs when that is over, also when it failed, and
    // only while `context` exists.
    void shutdown(QObject& context, std::function<void()> done);

    // The system-audio self-test. `done` gets its outcome (a failure of the job itself arrives as
    // the result's failure), unless the job was cancelled or `context` is gone.
    Job testSystemAudio(QObject& context, std::function<void(Bridge::SystemAudioResult)> done);
    // Resolves the speaker `address`.
    Job resolve(QObject& context, std::string address, ValueCallback<SonosRoom> reached, FailureCallback failed);
    // The connection check: resolves `address`, caches the room name under it (also when the
    // view is gone by then) and finds the local address that reaches the room's coordinator,
    // honouring `override`.
    Job checkConnection(QObject& context, std::string address, std::string override,
                        ValueCallback<ConnectionCheck> reached, FailureCallback failed);
    // Throws SonosError when no local address reaches the room.
    std::string localAddress(const std::string& override, const SonosRoom& room) const;
    void setRoomName(const std::string& target, const std::string& name);
    // A search for the speakers on the network that has begun; its sockets close when the last
    // holder lets it go.
    std::shared_ptr<SpeakerSearch> searchSpeakers();

    // Runs `task` as a job and calls back on the main thread with its value or its failure, unless the job was
    // cancelled or `context` was destroyed meanwhile. The returned job may be cancelled by the caller (a window that
    // closes cancels its check).
    template <class T>
    Job run(QObject& context, Task<T> task, ValueCallback<T> onValue, FailureCallback onFailure = {});

signals:
    // Once per turn of the event loop in which any field of the controller changed.
    void changed();
    // For every change of the status, in order, after the change.
    void statusChanged(const kelmora::BridgeStatus& status);

private:
    template <class T>
    static Task<void> deliver(std::shared_ptr<Bridge> keep, Task<T> task, QPointer<QObject> context,
                              ValueCallback<T> onValue, FailureCallback onFailure);
    static Task<ConnectionCheck> connectionCheck(std::shared_ptr<Bridge> bridge, std::string address,
                                                 std::string override);
    void bridgeChanged();

    MainExecutor& executor_;
    std::shared_ptr<Bridge> bridge_;
    Observers::Token token_;
    BridgeStatus shownStatus_;
    bool changePending_ = false;
    Job volumeRead_;
};

template <class T>
Job BridgeModel::run(QObject& context, Task<T> task, ValueCallback<T> onValue, FailureCallback onFailure) {
    return spawn(executor_, deliver<T>(bridge_, std::move(task), QPointer<QObject>(&context), std::move(onValue),
                                       std::move(onFailure)));
}

template <class T>
Task<void> BridgeModel::deliver(std::shared_ptr<Bridge> keep, Task<T> task, QPointer<QObject> context,
                                ValueCallback<T> onValue, FailureCallback onFailure) {
    const auto job = co_await currentJob();
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value.emplace();
        } else {
            value.emplace(co_await std::move(task));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    keep.reset();
    if (job->cancelled || context.isNull()) co_return;
    if (failure) {
        if (onFailure) onFailure(Failure::of(failure));
    } else if (onValue) {
        if constexpr (std::is_void_v<T>) {
            onValue();
        } else {
            onValue(std::move(*value));
        }
    }
}

}  // namespace kelmora

Q_DECLARE_METATYPE(kelmora::BridgeStatus)
