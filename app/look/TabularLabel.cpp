/*
 * Measures and draws a text character by character, with one common cell width for digits.
 * textWidth() adds up the same cells and advances that paintEvent() steps through, and sizeHint()
 * relies on it, so the measuring and the drawing have to change together.
 */
#include "app/look/TabularLabel.hpp"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace kelmora {

int TabularLabel::digitWidth() const {
    const auto metrics = fontMetrics();
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

int TabularLabel::textWidth() const {
    const auto metrics = fontMetrics();
    const int cell = digitWidth();
    int width = 0;
    for (const QChar each : text())
        width += each.isDigit() ? cell : metrics.horizontalAdvance(each);
    return width;
}

QSize TabularLabel::sizeHint() const {
    const auto margins = contentsMargins();
    return {textWidth() + margins.left() + margins.right(), QLabel::sizeHint().height()};
}

void TabularLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const auto metrics = fontMetrics();
    const int cell = digitWidth();
    const int width = textWidth();
    // Turns leading and trailing alignment into left or right for the layout direction, so the
    // tests below hold for right-to-left layouts too.
    const auto flags = QStyle::visualAlignment(layoutDirection(), alignment());
    // QRect::right() is the last pixel inside, hence the + 1: in an area from 0 of width 50, a
    // text of 30 starts at 20 right-aligned and at 10 centred.
    int x = flags & Qt::AlignRight     ? area.right() + 1 - width
            : flags & Qt::AlignHCenter ? area.left() + (area.width() - width) / 2
                                       : area.left();
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter.setPen(palette().color(foregroundRole()));
    for (const QChar each : text()) {
        const int advance = metrics.horizontalAdvance(each);
        if (each.isDigit()) {
            // A digit 6 wide in a cell of 8 is drawn 1 pixel in, and the next character still
            // starts 8 further on.
            painter.drawText(x + (cell - advance) / 2, baseline, QString(each));
            x += cell;
        } else {
            painter.drawText(x, baseline, QString(each));
            x += advance;
        }
    }
}

}  // namespace kelmora
