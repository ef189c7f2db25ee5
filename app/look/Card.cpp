/*
 * Paints a rounded box behind the layout that the card itself holds. The constructor scales
 * padding and spacing through Typography, while the radius is used as given. Colours left invalid
 * are looked up in the palette at each paint, not stored, so they follow a palette change.
 */
#include "app/look/Card.hpp"

#include "app/look/Typography.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelmora {

Card::Style Card::gradientStyle(QColor from, QColor to, qreal radius, QMargins padding, int spacing,
                                QBoxLayout::Direction direction) {
    Style style;
    style.radius = radius;
    style.padding = padding;
    style.spacing = spacing;
    style.direction = direction;
    // Transparent is a valid colour with alpha 0, so paintEvent() neither replaces it with the
    // palette's border nor draws it.
    style.border = Qt::transparent;
    style.gradient = std::make_pair(from, to);
    return style;
}

// layout_ is declared after style_, so the direction is already in place when it is read here; the
// parameter has been moved from by then.
Card::Card(Style style, QWidget* parent) : QWidget(parent), style_(std::move(style)), layout_(style_.direction) {
    const auto& padding = style_.padding;
    layout_.setContentsMargins(Typography::scaled(padding.left()), Typography::scaled(padding.top()),
                               Typography::scaled(padding.right()), Typography::scaled(padding.bottom()));
    layout_.setSpacing(Typography::scaled(style_.spacing));
    setLayout(&layout_);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel border inside the widget: at a width of 100 its
    // centre line runs from 0.5 to 99.5 and covers 0 to 100.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, style_.radius, style_.radius);

    if (style_.gradient) {
        QLinearGradient gradient(bounds.bottomLeft(), bounds.topRight());
        gradient.setColorAt(0, style_.gradient->first);
        gradient.setColorAt(1, style_.gradient->second);
        painter.fillPath(shape, gradient);
    } else {
        QColor fill = style_.fill;
        if (!fill.isValid()) {
            fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(0.035f);
        }
        painter.fillPath(shape, fill);
    }
    QColor border = style_.border;
    if (!border.isValid()) {
        border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.08f);
    }
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
}

}  // namespace kelmora
