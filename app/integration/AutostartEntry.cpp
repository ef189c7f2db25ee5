/*
 * Keeps enabled_ equal to what the desktop entry on disk says. Writing or removing the file, and
 * any notification from the watcher, lead to check, which renews the watches, reads the file again
 * and emits changed if the answer differs. The disk is thus the source of truth, and setEnabled
 * never sets the flag directly.
 */
#include "app/integration/AutostartEntry.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cassert>

namespace kelmora {

namespace {

// Also false while no application object exists, so an entry has to be created after it.
bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// One argument of an Exec line: quoted where the desktop's parser would split or expand it,
// then with the escapes of the file's string values.
QString execArgument(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+,:@=-]+$"));
    QString argument;
    if (plain.match(text).hasMatch()) {
        argument = text;
    } else {
        argument = '"';
        for (const QChar each : text) {
            // In /opt/My$App the dollar sign forces quotes and becomes \$ here; the doubling below
            // then writes it as \\$ in the file.
            if (each == '"' || each == '`' || each == '$' || each == '\\') argument += '\\';
            argument += each;
        }
        argument += '"';
    }
    argument.replace('%', QStringLiteral("%%"));
    // Has to come before the next three replacements, or the backslashes they insert would be
    // doubled as well.
    argument.replace('\\', QStringLiteral("\\\\"));
    argument.replace('\n', QStringLiteral("\\n"));
    argument.replace('\t', QStringLiteral("\\t"));
    argument.replace('\r', QStringLiteral("\\r"));
    return argument;
}

}  // namespace

QString AutostartEntry::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/kelmora.desktop");
}

AutostartEntry::AutostartEntry(QString path, QString program)
    : path_(std::move(path)),
      program_(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)) {
    assert(onMainThread());
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &AutostartEntry::check);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &AutostartEntry::check);
    // Set without a signal, as nobody can be connected yet.
    enabled_ = read();
    watch();
}

QByteArray AutostartEntry::contents(const QString& program) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Kelmora\n"
               "Comment=Plays the computer's system audio on a Sonos speaker group\n"
               "Comment[de]=Spielt das Systemaudio des PCs auf einer Sonos-Lautsprechergruppe ab\n"
               "Exec=%1 %2\n"
               "Icon=kelmora\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(program), QString::fromLatin1(argument))
        .toUtf8();
}

bool AutostartEntry::setEnabled(bool enabled) {
    assert(onMainThread());
    bool done = false;
    if (enabled) {
        QSaveFile file(path_);
        // The folder is made first, as the save file needs it. QSaveFile replaces the target at
        // commit, so a failed write leaves an earlier entry in place.
        done = QDir().mkpath(QFileInfo(path_).absolutePath()) && file.open(QIODevice::WriteOnly) &&
               file.write(contents(program_)) >= 0 && file.commit();
    } else {
        // An entry that is already absent counts as success.
        done = !QFileInfo::exists(path_) || QFile::remove(path_);
    }
    // Updates the flag and emits changed before returning, without waiting for the watcher; its
    // later notification then finds no difference.
    check();
    return done;
}

// A file that a desktop's settings turned off stays but says so. Blanks around "=" do not count.
bool AutostartEntry::read() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const auto line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Keys count within this group alone, so the same key under another heading is
            // ignored.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.indexOf('=');
        if (!inEntry || equals < 0) continue;
        const auto key = line.left(equals).trimmed();
        const auto value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

void AutostartEntry::check() {
    // The watches are renewed before reading, so a change made after the read is still reported.
    // They have to be renewed because the watcher drops a file that was removed or replaced.
    watch();
    const bool now = read();
    if (now == enabled_) return;
    // Stored before the signal, so that a slot calling enabled() gets the new value.
    enabled_ = now;
    emit changed(enabled_);
}

// The folder (or, before it exists, the one it will be made in) and the file itself.
void AutostartEntry::watch() {
    // removePaths warns when given an empty list, hence the checks.
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    const QFileInfo file(path_);
    const QFileInfo folder(file.absolutePath());
    if (folder.isDir()) {
        watcher_.addPath(folder.absoluteFilePath());
    } else if (QFileInfo(folder.absolutePath()).isDir()) {
        // When the autostart folder is created, its parent reports the change, and the next call
        // watches the folder itself. If the parent is missing too, no folder is watched.
        watcher_.addPath(folder.absolutePath());
    }
    // Watching the folder reveals files that come and go; edits made in place need the file's own
    // watch.
    if (file.exists()) watcher_.addPath(file.absoluteFilePath());
}

}  // namespace kelmora
