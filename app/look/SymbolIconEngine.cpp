/*
 * Produces icon pixmaps from an SVG resource or a theme icon and recolours them. paint() converts
 * its rectangle to device pixels and goes through pixmap(), which takes the shape from render()
 * and the colour from colourFor(), then applies tinted() or haloed(). Nothing is cached here:
 * palette colours are read at each call, so the next drawing uses the current palette.
 */
#include "app/look/SymbolIconEngine.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

namespace kelmora {

SymbolIconEngine::SymbolIconEngine(QString resource, Colour colour, QColor fixed)
    : resource_(std::move(resource)), colour_(colour), fixed_(fixed) {}

SymbolIconEngine::SymbolIconEngine(QIcon themed, Colour colour, QColor fixed)
    : themed_(std::move(themed)), colour_(colour), fixed_(fixed) {}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 16 by 16 rectangle on a screen of ratio 2 is rendered with 32 by 32 pixels, which keeps
    // its edges sharp.
    auto image = pixmap(rect.size() * scale, mode, state);
    image.setDevicePixelRatio(scale);
    painter->drawPixmap(rect, image);
}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) {
    auto image = render(size);
    const auto colour = colourFor(mode);
    // Without a colour the source keeps its own; a null image is returned as it is, because a
    // painter cannot draw on it.
    if (!colour || image.isNull()) return image;
    if (colour_ == Colour::Glyph) return haloed(image, *colour);
    return tinted(image, *colour);
}

QPixmap SymbolIconEngine::tinted(QPixmap image, const QColor& colour) {
    QPainter painter(&image);
    // SourceIn keeps the alpha of the shape and replaces its colour, so soft edges survive. The
    // pixmap was passed by value, so the caller's copy stays unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

// The glyph over its own shape widened by a pixel or two in the opposite tone: on a panel of the
// glyph's tone the rim carries the shape, on any other the glyph itself.
QPixmap SymbolIconEngine::haloed(const QPixmap& shape, const QColor& colour) {
    const bool light = colour.lightnessF() > 0.5f;
    const QPixmap rim = tinted(shape, light ? QColor::fromRgbF(0, 0, 0, 0.7f) : QColor::fromRgbF(1, 1, 1, 0.85f));
    // The rim grows with the icon: 22 pixels give a width of 1 and 64 give 3. The loops stamp the
    // shape at each offset but the centre, 48 times for a width of 3.
    const int width = std::max(1, shape.width() / 20);
    QPixmap image(shape.size());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int dy = -width; dy <= width; ++dy)
        for (int dx = -width; dx <= width; ++dx)
            if (dx != 0 || dy != 0) painter.drawPixmap(dx, dy, rim);
    painter.drawPixmap(0, 0, tinted(shape, colour));
    return image;
}

// The sizes desktop trays and window managers ask for; any other size is drawn as well.
QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
}

QIconEngine* SymbolIconEngine::clone() const {
    // QIcon takes ownership of the copy.
    return std::make_unique<SymbolIconEngine>(*this).release();
}

QPixmap SymbolIconEngine::render(const QSize& size) const {
    if (size.isEmpty()) return {};
    if (!themed_.isNull()) return themed_.pixmap(size);
    QPixmap image(size);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource_);
    // A resource that cannot be loaded gives a null pixmap, not a transparent one, and pixmap()
    // passes that on.
    if (!renderer.isValid()) return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

std::optional<QColor> SymbolIconEngine::colourFor(QIcon::Mode mode) const {
    switch (colour_) {
        case Colour::Own:
            return std::nullopt;
        case Colour::Glyph:
            return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
        case Colour::Palette: {
            const auto group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
            const auto role = mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText;
            return QGuiApplication::palette().color(group, role);
        }
        case Colour::Fixed:
            break;
    }
    if (mode != QIcon::Disabled) return fixed_;
    auto faded = fixed_;
    // The fade multiplies the alpha the colour already has: 0.5 becomes 0.2.
    faded.setAlphaF(faded.alphaF() * 0.4f);
    return faded;
}

}  // namespace kelmora
