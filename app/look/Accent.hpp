#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace kelmora {

// The accent colour of the panel, the dashboard and the setup assistant.
inline QColor accentColor() {
    return QColor::fromRgbF(0.26f, 0.38f, 0.91f);
}

// A view's selections, sliders and pickers in the accent, with white on it, in a light and a
// dark palette alike; every other colour (links too) stays the desktop's.
inline void tintWithAccent(QWidget& view) {
    QPalette palette = view.palette();
    palette.setColor(QPalette::Highlight, accentColor());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    view.setPalette(palette);
}

}  // namespace kelmora
