#include "app/state/Settings.hpp"

#include "protocol/TextTrim.hpp"

#include <algorithm>

namespace kelmora {

Settings::Settings(std::unique_ptr<SettingsStore> store) : store_(std::move(store)) {}

std::string Settings::target() const {
    return text(targetKey);
}

std::string Settings::trimmedTarget() const {
    return std::string(trimmed(target()));
}

void Settings::setTarget(const std::string& text) {
    write(targetKey, QString::fromStdString(text));
}

std::string Settings::source() const {
    return text(sourceKey);
}

std::string Settings::trimmedSource() const {
    return std::string(trimmed(source()));
}

void Settings::setSource(const std::string& text) {
    write(sourceKey, QString::fromStdString(text));
}

std::string Settings::port() const {
    return text(portKey, defaultPort);
}

std::string Settings::trimmedPort() const {
    return std::string(trimmed(port()));
}

void Settings::setPort(const std::string& text) {
    write(portKey, QString::fromStdString(text));
}

AudioFormat Settings::audioFormat() const {
    return AudioFormat::fromRawValue(text(audioFormatKey)).value_or(AudioFormat::wav);
}

void Settings::setAudioFormat(AudioFormat format) {
    write(audioFormatKey, QString::fromStdString(format.rawValue()));
}

// A buffer of no length would let no audio through: such a value reads as the default. A
// hand-edited value below the panel's shortest or above its longest choice reads as that choice.
int Settings::buffer() const {
    const auto stored = store_->value(bufferKey);
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok && value > 0 ? std::clamp(value, minBuffer, maxBuffer) : defaultBuffer;
}

void Settings::setBuffer(int milliseconds) {
    write(bufferKey, milliseconds);
}

bool Settings::muteLocal() const {
    return flag(muteLocalKey, true);
}

void Settings::setMuteLocal(bool mute) {
    write(muteLocalKey, mute);
}

bool Settings::completedSetup() const {
    return flag(completedSetupKey, false);
}

void Settings::setCompletedSetup(bool completed) {
    write(completedSetupKey, completed);
}

bool Settings::mediaControls() const {
    return flag(mediaControlsKey, true);
}

bool Settings::notifications() const {
    return flag(notificationsKey, true);
}

namespace {

// The bytes of a byte array that QSettings left as text: a character up to U+00FF is the byte
// it stands for (as QSettings reads an escape or a Latin-1 letter), any other character was
// typed as it is and gives its UTF-8.
QByteArray byteArrayText(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const auto unit = text[at].unicode();
        if (unit <= 0xFF) {
            bytes.append(static_cast<char>(unit));
            continue;
        }
        const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        bytes.append(text.sliced(at, pair ? 2 : 1).toUtf8());
        if (pair) ++at;
    }
    return bytes;
}

}  // namespace

// QSettings gives a byte array cut short before its closing parenthesis as text that still
// begins with "@ByteArray(", and one with commas outside quotes as a list of texts.
std::optional<QByteArray> Settings::savedSpeakers() const {
    const auto stored = store_->value(savedSpeakersKey);
    if (!stored.isValid()) return std::nullopt;
    if (stored.typeId() == QMetaType::QByteArray) return stored.toByteArray();
    const auto text = stored.typeId() == QMetaType::QString ? stored.toString() : stored.toStringList().join(',');
    const QLatin1StringView mark("@ByteArray(");
    if (!text.startsWith(mark)) return text.toUtf8();
    auto inside = QStringView(text).sliced(mark.size());
    if (inside.endsWith(u')')) inside.chop(1);
    return byteArrayText(inside);
}

void Settings::setSavedSpeakers(const QByteArray& bytes) {
    write(savedSpeakersKey, bytes);
}

Bridge::StartRequest Settings::startRequest() const {
    return {trimmedTarget(), trimmedSource(), trimmedPort(), buffer(), muteLocal(), audioFormat()};
}

std::string Settings::text(const char* key, const char* fallback) const {
    const auto stored = store_->value(key);
    if (!stored.isValid()) return fallback;
    return stored.toString().toStdString();
}

// An INI file keeps no types: a flag comes back as the text "true" or "false".
bool Settings::flag(const char* key, bool fallback) const {
    const auto stored = store_->value(key);
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    const auto text = stored.toString().trimmed().toLower();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return fallback;
}

// A value read back from the file is text even where a number or a flag was written, so values
// of different types compare by their text.
void Settings::write(const char* key, const QVariant& value) {
    const auto stored = store_->value(key);
    const bool same = stored.typeId() == value.typeId() ? stored == value : stored.toString() == value.toString();
    if (stored.isValid() && same) return;
    store_->setValue(key, value);
    emit changed(QString::fromLatin1(key));
}

}  // namespace kelmora
