#pragma once

#include "app/look/Typography.hpp"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace kelmora {

// Gives a widget's text (label, button or field) one colour.
inline void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

// Gives a label (or a line) the secondary text colour of the views, the palette's placeholder
// colour, which follows every change of the palette.
inline void setSecondaryText(QWidget& widget) {
    widget.setForegroundRole(QPalette::PlaceholderText);
}

inline QColor whiteAt(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

}  // namespace kelmora
