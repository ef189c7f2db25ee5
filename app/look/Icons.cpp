/*
 * Turns symbol names into icons through one fixed table. Both forms of symbol() look the name up,
 * take the theme's icon if there is one and otherwise fall back to the bundled SVG; they differ in
 * the colour mode they hand to the engine. The application and tray icons skip the table and go
 * straight to their own resources. A new symbol needs an entry in the table, since a name without
 * one is turned away even if its SVG is bundled.
 */
#include "app/look/Icons.hpp"

#include "app/look/SymbolIconEngine.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace kelmora {

namespace {

struct Symbol {
    // Views a string literal, so the names that symbolNames() hands out stay valid for the whole
    // run.
    std::string_view name;
    const char* themeName;  // empty: no theme icon fits
};

// Symbolic icon names of the freedesktop naming convention where one fits: a symbolic icon is
// drawn in one colour, so it takes the colour of the view like the bundled symbols do. A theme's
// full-colour icons are never used, since painting them in one colour leaves a blot.
constexpr std::array symbols{
    Symbol{"speaker", "audio-speakers-symbolic"},
    Symbol{"speaker-pair", "audio-speakers-symbolic"},
    Symbol{"speaker-filled", "audio-speakers-symbolic"},
    Symbol{"sparkle", ""},
    Symbol{"waveform", "audio-x-generic-symbolic"},
    Symbol{"waveform-checked", ""},
    Symbol{"waveform-circle", ""},
    Symbol{"waveform-circle-filled", ""},
    Symbol{"tray-panel", ""},
    Symbol{"check-circle-filled", ""},
    Symbol{"alert-circle-filled", ""},
    Symbol{"play-circle", "media-playback-start-symbolic"},
    Symbol{"play-filled", "media-playback-start-symbolic"},
    Symbol{"stop-filled", "media-playback-stop-symbolic"},
    Symbol{"power", "system-shutdown-symbolic"},
    Symbol{"copy", "edit-copy-symbolic"},
    Symbol{"settings", "preferences-system-symbolic"},
    Symbol{"add", "list-add-symbolic"},
    Symbol{"add-circle", "list-add-symbolic"},
    Symbol{"edit", "document-edit-symbolic"},
    Symbol{"delete", "edit-delete-symbolic"},
    Symbol{"refresh", "view-refresh-symbolic"},
    Symbol{"volume", "audio-volume-medium-symbolic"},
    Symbol{"volume-filled", "audio-volume-medium-symbolic"},
    Symbol{"volume-low-filled", "audio-volume-low-symbolic"},
};

// Compares whole names, case included. The pointer leads into the constant table, so it never
// dangles.
const Symbol* find(std::string_view name) {
    const auto found =
        std::find_if(symbols.begin(), symbols.end(), [&](const Symbol& each) { return each.name == name; });
    return found == symbols.end() ? nullptr : &*found;
}

QIcon themeIcon(const Symbol& symbol) {
    // The null icon returned here is what sends symbol() on to the bundled picture, as for
    // "sparkle", whose theme name is empty.
    if (*symbol.themeName == '\0' || !QIcon::hasThemeIcon(symbol.themeName)) return {};
    return QIcon::fromTheme(symbol.themeName);
}

// QIcon takes ownership of its engine.
QIcon iconOf(std::unique_ptr<SymbolIconEngine> engine) {
    return QIcon(engine.release());
}

}  // namespace

QIcon Icons::symbol(std::string_view name) {
    const auto* known = find(name);
    if (!known) return {};
    if (auto themed = themeIcon(*known); !themed.isNull()) {
        return iconOf(std::make_unique<SymbolIconEngine>(std::move(themed), SymbolIconEngine::Colour::Palette));
    }
    return iconOf(std::make_unique<SymbolIconEngine>(resourcePath(name), SymbolIconEngine::Colour::Palette));
}

QIcon Icons::symbol(std::string_view name, const QColor& colour) {
    const auto* known = find(name);
    if (!known) return {};
    if (auto themed = themeIcon(*known); !themed.isNull()) {
        // Fixed goes with the colour passed in, where the form without a colour uses Palette and
        // passes none.
        return iconOf(std::make_unique<SymbolIconEngine>(std::move(themed), SymbolIconEngine::Colour::Fixed, colour));
    }
    return bundledSymbol(name, colour);
}

QIcon Icons::bundledSymbol(std::string_view name, const QColor& colour) {
    // Without this test an unknown name would still get an engine, built on the empty path that
    // resourcePath() returns.
    if (!find(name)) return {};
    return iconOf(std::make_unique<SymbolIconEngine>(resourcePath(name), SymbolIconEngine::Colour::Fixed, colour));
}

QIcon Icons::application() {
    return iconOf(std::make_unique<SymbolIconEngine>(applicationResource(), SymbolIconEngine::Colour::Own));
}

QIcon Icons::tray(bool active) {
    // The state is settled when the icon is made, so a caller that goes from idle to active has to
    // ask for a new one.
    return iconOf(std::make_unique<SymbolIconEngine>(trayResource(active), SymbolIconEngine::Colour::Glyph));
}

std::vector<std::string_view> Icons::symbolNames() {
    std::vector<std::string_view> names;
    for (const auto& each : symbols)
        names.push_back(each.name);
    return names;
}

QString Icons::themeName(std::string_view name) {
    const auto* known = find(name);
    // An unknown name and a known one without a theme icon both come out empty, so the result
    // can't tell them apart by isEmpty().
    return known ? QString::fromLatin1(known->themeName) : QString();
}

QString Icons::resourcePath(std::string_view name) {
    if (!find(name)) return {};
    // "play-filled" becomes ":/icons/play-filled.svg", so an entry's name must match the file name
    // of its SVG exactly.
    return ":/icons/" + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".svg";
}

}  // namespace kelmora
