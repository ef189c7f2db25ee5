#pragma once

#include "app/state/SettingsStore.hpp"
#include "protocol/AudioFormat.hpp"
#include "session/Bridge.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace kelmora {

// The user's stored choices, shared by every view. Texts are kept exactly as typed; the
// trimmed readers give them as they are used. A missing or malformed value reads as its
// default. Every write that changes a stored value emits changed() with the key, so all views
// see it at once.
//
// Main thread only.
class Settings : public QObject {
    Q_OBJECT

public:
    static constexpr const char* targetKey = "target";
    static constexpr const char* sourceKey = "source";
    static constexpr const char* portKey = "port";
    static constexpr const char* audioFormatKey = "audioFormat";
    static constexpr const char* bufferKey = "buffer";
    static constexpr const char* muteLocalKey = "muteLocal";
    static constexpr const char* completedSetupKey = "completedSetup";
    static constexpr const char* savedSpeakersKey = "savedSpeakers";
    static constexpr const char* mediaControlsKey = "mediaControls";
    static constexpr const char* notificationsKey = "notifications";

    static constexpr const char* defaultPort = "8765";
    static constexpr int defaultBuffer = 100;
    static constexpr int minBuffer = 50;
    static constexpr int maxBuffer = 400;

    explicit Settings(std::unique_ptr<SettingsStore> store);

    // The speaker to play on (IPv4 text as typed); default empty.
    std::string target() const;
    std::string trimmedTarget() const;
    void setTarget(const std::string& text);

    // The local address to advertise; empty means automatic. Default empty.
    std::string source() const;
    std::string trimmedSource() const;
    void setSource(const std::string& text);

    // The stream server's port as typed; default "8765".
    std::string port() const;
    std::string trimmedPort() const;
    void setPort(const std::string& text);

    // Default wav, also for a stored text that is not a raw value.
    AudioFormat audioFormat() const;
    void setAudioFormat(AudioFormat format);

    // Milliseconds; default 100, also for a stored value that is not a positive number.
    int buffer() const;
    void setBuffer(int milliseconds);

    // Default true.
    bool muteLocal() const;
    void setMuteLocal(bool mute);

    // Default false.
    bool completedSetup() const;
    void setCompletedSetup(bool completed);

    // Whether the desktop's media controls may play the stream; default true. No view writes it:
    // the user turns them off in the file.
    bool mediaControls() const;
    // Whether a stream that ends by itself while no window shows it is told in a desktop
    // notification; default true. No view writes it either.
    bool notifications() const;

    // The saved-speaker list's bytes; none while the key is absent. A value that the file holds
    // as text (typed by hand) gives that text's bytes.
    std::optional<QByteArray> savedSpeakers() const;
    void setSavedSpeakers(const QByteArray& bytes);

    // The file that holds the settings.
    QString fileName() const { return store_->fileName(); }

    // What a stream is started with: target, source and port trimmed, the rest as stored.
    Bridge::StartRequest startRequest() const;

signals:
    // After a write that changed the stored value of `key`.
    void changed(const QString& key);

private:
    std::string text(const char* key, const char* fallback = "") const;
    bool flag(const char* key, bool fallback) const;
    void write(const char* key, const QVariant& value);

    std::unique_ptr<SettingsStore> store_;
};

}  // namespace kelmora
