#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

namespace kelmora {

class MediaPlayer;

// The media player's root interface on the bus: what the application is called, where its
// desktop entry is, and raising or quitting it. None of its properties change. Main thread only.
class MediaPlayerRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    static constexpr const char* interfaceName = "org.mpris.MediaPlayer2";

    explicit MediaPlayerRoot(MediaPlayer& player);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Kelmora"); }
    // The desktop entry's name without ".desktop".
    QString desktopEntry() const { return QStringLiteral("kelmora"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MediaPlayer& player_;
};

}  // namespace kelmora
