#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <string_view>
#include <vector>

namespace kelmora {

// The symbols the views show, by their symbol names ("speaker", "play-filled", …), always in one
// colour. Each maps to a symbolic icon of the freedesktop icon theme where one fits, and always
// to an SVG of our own that is bundled as a resource, so every view looks complete on a desktop
// whose theme lacks it.
// Main thread only (after the QGuiApplication exists).
class Icons {
public:
    // The desktop theme's symbolic icon when the theme has one, else the bundled symbol, in the
    // palette's text colour when it is drawn. An unknown name gives a null icon.
    static QIcon symbol(std::string_view name);
    // The same, painted in `colour`.
    static QIcon symbol(std::string_view name, const QColor& colour);
    // Only the bundled symbol, in `colour`, whatever the theme offers.
    static QIcon bundledSymbol(std::string_view name, const QColor& colour);

    // The application's own icon.
    static QIcon application();
    // The tray icon while idle (a ring) and while a stream runs (a filled disc): one glyph in the
    // desktop's text colour with a rim of the opposite tone.
    static QIcon tray(bool active);

    // Every symbol name known here.
    static std::vector<std::string_view> symbolNames();
    // The symbolic theme name a symbol maps to; empty when the bundled symbol is always used.
    static QString themeName(std::string_view name);
    // The resource path of the bundled SVG (":/icons/<name>.svg"); empty for an unknown name.
    static QString resourcePath(std::string_view name);
    static QString applicationResource() { return ":/icons/kelmora.svg"; }
    static QString trayResource(bool active) { return active ? ":/icons/tray-active.svg" : ":/icons/tray-idle.svg"; }
};

}  // namespace kelmora
