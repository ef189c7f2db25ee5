/*
 * Paints a filled, rounded push button and reports the size that this painting needs. The
 * constructor fixes font, focus and icon size, and setSymbol() swaps the white icon. sizeHint()
 * and paintEvent() each measure text plus icon with the same helper and gap, so a change to the
 * content width in one has to be made in the other.
 */
#include "app/look/ProminentButton.hpp"

#include "app/look/Icons.hpp"
#include "app/look/Typography.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {
constexpr int gap = 6;

int iconSide() {
    return Typography::scaled(13);
}

}  // namespace

ProminentButton::ProminentButton(QColor tint, QWidget* parent) : QAbstractButton(parent), tint_(tint) {
    setFont(Typography::system(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(iconSide(), iconSide()));
}

void ProminentButton::setSymbol(const char* name) {
    const QString symbol = name ? QString::fromLatin1(name) : QString();
    // A null and an empty name both become an empty string, so either one removes the icon.
    if (symbol == symbol_) return;
    symbol_ = symbol;
    setIcon(symbol_.isEmpty() ? QIcon() : Icons::bundledSymbol(symbol_.toStdString(), Qt::white));
    update();
}

QSize ProminentButton::sizeHint() const {
    const auto metrics = fontMetrics();
    const int iconWidth = icon().isNull() ? 0 : iconSide() + gap;
    // With a 50 pixel text, an icon and a scale of 1 this gives 50 + 13 + 6 + 28 = 97, which
    // leaves 14 pixels on either side of the content.
    return {metrics.horizontalAdvance(text()) + iconWidth + 28, qMax(Typography::scaled(28), metrics.height() + 12)};
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint_;
    if (!isEnabled()) {
        fill.setAlphaF(0.4f);
    } else if (isDown()) {
        fill = fill.darker(120);
    } else if (underMouse()) {
        fill = fill.lighter(108);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 140), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
    }

    const auto metrics = fontMetrics();
    const int iconWidth = icon().isNull() ? 0 : iconSide() + gap;
    const int contentWidth = metrics.horizontalAdvance(text()) + iconWidth;
    // Icon and text are centred as one block: 120 pixels wide with 69 of content starts the icon
    // at 25 and the text at 44.
    int x = (width() - contentWidth) / 2;
    QColor ink = Qt::white;
    if (!isEnabled()) ink.setAlphaF(0.75f);
    if (!icon().isNull()) {
        painter.setOpacity(isEnabled() ? 1.0 : 0.75);
        icon().paint(&painter, QRect(x, (height() - iconSide()) / 2, iconSide(), iconSide()));
        // The ink carries its own alpha, so the painter must be opaque again or disabled text
        // would fade twice.
        painter.setOpacity(1.0);
        x += iconWidth;
    }
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace kelmora
