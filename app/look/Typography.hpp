#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace kelmora {

// The text styles the views share. Sizes are given in the points of the layout, drawn as that
// many pixels times scale(): a desktop font larger than the layout's body text (13) makes every
// text and, through scaled(), every length of the views larger alike, so they keep their
// proportions. Main thread only.
class Typography {
public:
    // The desktop font's pixel size over 13, never below 1.
    static qreal scale();
    // A length of the layout at the desktop's font size.
    static int scaled(qreal length);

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
