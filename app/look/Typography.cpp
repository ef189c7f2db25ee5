/*
 * Derives fonts and lengths from the application's font at the time of the call. The font builders
 * pass their size through scaled(), which multiplies by scale() and rounds, so values fetched
 * earlier do not follow a later font change.
 */
#include "app/look/Typography.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace kelmora {

qreal Typography::scale() {
    constexpr qreal body = 13;
    // QFontInfo gives pixels even for a font set in points. 16 pixels give about 1.23, so
    // scaled(10) is 12; 11 pixels are held at 1.
    return std::max<qreal>(1, QFontInfo(QApplication::font()).pixelSize() / body);
}

int Typography::scaled(qreal length) {
    return static_cast<int>(std::lround(length * scale()));
}

QFont Typography::system(qreal size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(scaled(size));
    font.setWeight(weight);
    return font;
}

QFont Typography::monospaced(qreal size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(scaled(size));
    font.setWeight(weight);
    return font;
}

QColor Typography::secondary(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}

}  // namespace kelmora
