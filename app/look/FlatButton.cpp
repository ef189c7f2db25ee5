/*
 * Measures and paints a text button with an optional lead, which is a symbol or a triangle.
 * Setters that change the content ask for both a new layout and a repaint, since size and picture
 * depend on the same values. leadWidth() serves the size hints and paintEvent() alike, so the
 * space asked for matches what is drawn. The hover state is kept by the enter and leave events and
 * shades only the plain kind.
 */
#include "app/look/FlatButton.hpp"

#include "app/look/Icons.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {
constexpr int gap = 6;
}

FlatButton::FlatButton(const QString& text, Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (kind_ == Kind::link) setCursor(Qt::PointingHandCursor);
}

void FlatButton::setSymbol(std::string_view name) {
    // A string_view need not end in a zero byte, so the length is passed along.
    symbol_ = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    updateGeometry();
    update();
}

void FlatButton::setDisclosure(bool expanded) {
    // Even false fills the optional: the triangle then points to the right, and from here on it
    // takes the place of any symbol.
    disclosure_ = expanded;
    updateGeometry();
    update();
}

void FlatButton::setPadding(const QMargins& padding) {
    padding_ = padding;
    updateGeometry();
    update();
}

// The lead is as wide as the font is high, so it grows with the font.
int FlatButton::leadWidth() const {
    if (symbol_.isEmpty() && !disclosure_) return 0;
    // With a font 16 high, a triangle takes 16 * 3 / 4 + 6 = 18 and a symbol 16 + 6 = 22;
    // paintEvent() takes the gap off again to get the drawn size.
    return fontMetrics().height() * (disclosure_ ? 3 : 4) / 4 + gap;
}

QSize FlatButton::sizeHint() const {
    const auto metrics = fontMetrics();
    // Of the 10 extra pixels, 6 make up for the inset of 3 on each side in paintEvent(), and 4
    // stay spare so that the text is not elided at this width.
    return {padding_.left() + leadWidth() + metrics.horizontalAdvance(text()) + padding_.right() + 10,
            padding_.top() + metrics.height() + 4 + padding_.bottom()};
}

// A link is never cut short; a header or a row action may end in "…".
QSize FlatButton::minimumSizeHint() const {
    if (kind_ == Kind::link) return sizeHint();
    const auto metrics = fontMetrics();
    return {padding_.left() + leadWidth() + metrics.horizontalAdvance(QStringLiteral("…")) * 3 + padding_.right(),
            sizeHint().height()};
}

QColor FlatButton::ink() const {
    // Uses the active group even when the window is inactive, so the text keeps its colour when
    // the window loses focus.
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    return palette().color(group, kind_ == Kind::link ? QPalette::Link : QPalette::WindowText);
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (kind_ == Kind::plain && isEnabled() && (hovered_ || isDown())) {
        QColor shade = palette().color(QPalette::WindowText);
        shade.setAlphaF(isDown() ? 0.12f : 0.06f);
        QPainterPath shape;
        shape.addRoundedRect(frame, 5, 5);
        painter.fillPath(shape, shade);
    }
    // Qt sets this attribute on the window once focus is moved with the keyboard, so a mouse click
    // alone does not bring up the ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 4, 4);
    }

    const QRect content = rect().marginsRemoved(padding_).adjusted(3, 0, -3, 0);
    const QColor colour = ink();
    int x = content.left();
    const int lead = leadWidth();
    if (disclosure_) {
        // Half the triangle's long side: a font 16 high gives 5.12, so 10.24 across, within the 12
        // that leadWidth() sets aside.
        const qreal side = fontMetrics().height() * 0.32;
        const QPointF centre(x + (lead - gap) / 2.0, content.center().y() + 0.5);
        QPainterPath triangle;
        if (*disclosure_) {
            triangle.moveTo(centre + QPointF(-side, -side / 2));
            triangle.lineTo(centre + QPointF(side, -side / 2));
            triangle.lineTo(centre + QPointF(0, side * 0.7));
        } else {
            triangle.moveTo(centre + QPointF(-side / 2, -side));
            triangle.lineTo(centre + QPointF(side * 0.7, 0));
            triangle.lineTo(centre + QPointF(-side / 2, side));
        }
        triangle.closeSubpath();
        painter.fillPath(triangle, colour);
    } else if (!symbol_.isEmpty()) {
        const int side = lead - gap;
        Icons::symbol(symbol_.toStdString(), colour)
            .paint(&painter, QRect(x, content.center().y() - side / 2, side, side));
    }
    x += lead;
    QFont lettering = font();
    lettering.setUnderline(kind_ == Kind::link);
    painter.setFont(lettering);
    painter.setPen(colour);
    // QRect::right() is the last pixel inside, hence the + 1: content from 3 with width 100 has
    // right() 102, and text starting at 25 gets 78.
    const QRect textArea(x, content.top(), content.right() - x + 1, content.height());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
}

void FlatButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void FlatButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

}  // namespace kelmora
