#pragma once

#include <QWidget>

namespace kelmora {

// What a screen reader should know of a widget beyond its name: that a label is a heading, that
// a row is the selected one, or that a picture only decorates and is skipped. Qt's widgets have
// no switch for these; a mark is a property that an accessibility factory of our own reads,
// installed the first time a mark is set. Main thread only.
class AccessibleMarks {
public:
    static void markHeading(QWidget& widget);
    static void markDecoration(QWidget& widget);
    // May change at any time.
    static void setSelected(QWidget& widget, bool selected);

private:
    static void install();
};

}  // namespace kelmora
