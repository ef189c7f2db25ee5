#pragma once

#include "app/look/SymbolLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kelmora {

// What is wrong with what was typed into a field, right under it: a warning sign and a short
// sentence (its label is "noticeText"). Hidden while there is nothing to say. Main thread only.
class FieldNotice final : public QWidget {
    Q_OBJECT

public:
    // The warning's colour, the one of a failed check's sign.
    static QColor warningColour() { return {255, 149, 0}; }

    FieldNotice();

    // Shows `text`, or hides the notice for an empty one.
    void say(const QString& text);

private:
    QHBoxLayout row_;
    SymbolLabel sign_;
    QLabel text_;
};

}  // namespace kelmora
