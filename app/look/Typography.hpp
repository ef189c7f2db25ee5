#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace kelmora {

// The text styles the views share. Sizes are given in the points of the layout, drawn as that
// many pixels, so that a view keeps its proportions whatever the desktop's font size is.
class Typography {
public:
    static QFont system(qreal size, QFont::Weight weight = QFont::Normal);
    static QFont monospaced(qreal size, QFont::Weight weight = QFont::Normal);

    static QFont caption() { return system(10); }
    static QFont subheadline() { return system(11); }
    static QFont body() { return system(13); }
    static QFont headline() { return system(13, QFont::DemiBold); }
    static QFont monospacedCaption() { return monospaced(10); }

    // Text of lesser weight: the palette's text colour, partly transparent.
    static QColor secondary(const QPalette& palette);
};

}  // namespace kelmora
