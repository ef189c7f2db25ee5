#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QString>

#include <optional>

namespace kelmora {

// Draws an icon at whatever size is asked for. The source is a bundled SVG, rendered
// exactly at that size, or an icon of the desktop's theme. A monochrome symbol is painted in
// one colour: the given one, or the palette's text colour of the requested mode; disabled, a
// given colour is drawn at reduced opacity. A glyph (the tray's) is drawn in the palette's text
// colour inside a rim of the opposite tone, so it stands out on a dark and a light panel alike.
// Without a colour rule the source keeps its own colours. Main thread only.
class SymbolIconEngine final : public QIconEngine {
public:
    enum class Colour { Own, Palette, Fixed, Glyph };

    // A bundled SVG resource.
    SymbolIconEngine(QString resource, Colour colour, QColor fixed = {});
    // A symbolic theme icon, painted in `fixed` or in the palette's text colour.
    SymbolIconEngine(QIcon themed, Colour colour, QColor fixed = {});

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override { return "kelmora-symbol"; }

private:
    QPixmap render(const QSize& size) const;
    static QPixmap tinted(QPixmap image, const QColor& colour);
    static QPixmap haloed(const QPixmap& shape, const QColor& colour);
    std::optional<QColor> colourFor(QIcon::Mode mode) const;

    QString resource_;
    QIcon themed_;
    Colour colour_;
    QColor fixed_;
};

}  // namespace kelmora
