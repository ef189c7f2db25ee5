#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace kelmora {

// The user's autostart entry of the application, $XDG_CONFIG_HOME/autostart/kelmora.desktop:
// the desktop starts the program with the argument `argument` at login while the file exists
// (and does not say Hidden=true). The file is watched, so a change made elsewhere (a desktop's
// settings, a hand edit, another view) is heard as well.
//
// Main thread only.
class AutostartEntry : public QObject {
    Q_OBJECT

public:
    // What the entry starts the program with: no window opens then.
    static constexpr const char* argument = "--autostart";

    // The entry in the user's configuration directory.
    static QString defaultPath();

    // `program` is the absolute path the entry starts; by default the running program's.
    explicit AutostartEntry(QString path = defaultPath(), QString program = QString());

    bool enabled() const { return enabled_; }
    // Writes or removes the file; false, and nothing changed, when that failed.
    bool setEnabled(bool enabled);

    const QString& path() const { return path_; }
    // The file's text for `program`.
    static QByteArray contents(const QString& program);

signals:
    // The entry appeared or went, here or elsewhere.
    void changed(bool enabled);

private:
    bool read() const;
    void check();
    void watch();

    QString path_;
    QString program_;
    QFileSystemWatcher watcher_;
    bool enabled_ = false;
};

}  // namespace kelmora
