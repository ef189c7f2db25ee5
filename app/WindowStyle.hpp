#pragma once

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace kelmora::style {

// The text styles of the windows, relative to the desktop's own font, which stands for the
// body text (13 points where the designs were drawn).
inline QFont scaled(const QWidget& widget, double bodyPoints, QFont::Weight weight = QFont::Normal) {
    QFont font = widget.font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * bodyPoints / 13.0);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * bodyPoints / 13.0));
    }
    font.setWeight(weight);
    return font;
}

inline QFont headline(const QWidget& widget) {
    return scaled(widget, 13, QFont::DemiBold);
}
inline QFont subheadline(const QWidget& widget, QFont::Weight weight = QFont::Normal) {
    return scaled(widget, 11, weight);
}
inline QFont caption(const QWidget& widget) {
    return scaled(widget, 10);
}
inline QFont title2(const QWidget& widget) {
    return scaled(widget, 17, QFont::Bold);
}
// A system font of a fixed size in design points, as headings and titles use.
inline QFont display(const QWidget& widget, double points, QFont::Weight weight = QFont::DemiBold) {
    return scaled(widget, points, weight);
}
inline QFont monospaced(const QWidget& widget, double bodyPoints) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont body = widget.font();
    if (body.pointSizeF() > 0) {
        font.setPointSizeF(body.pointSizeF() * bodyPoints / 13.0);
    } else {
        font.setPixelSize(qRound(body.pixelSize() * bodyPoints / 13.0));
    }
    return font;
}

// The secondary text colour: the text colour at reduced strength.
inline QColor secondary(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    return colour;
}

inline void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

inline void setSecondary(QWidget& widget) {
    setTextColour(widget, secondary(widget.palette()));
}

inline QColor white(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

}  // namespace kelmora::style
