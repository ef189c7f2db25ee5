/*
 * Keeps the whole text in full_ and hands QLabel only what fits, worked out again when the text,
 * the size or the font changes.
 */
#include "app/look/ElidedLabel.hpp"

#include <QEvent>

namespace kelmora {

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_ && !QLabel::text().isEmpty()) return;
    full_ = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    showFitting();
}

QSize ElidedLabel::sizeHint() const {
    const auto margins = contentsMargins();
    // Measures full_, not the shown text: a shortened label would otherwise ask only for its
    // shortened width.
    return {fontMetrics().horizontalAdvance(full_) + margins.left() + margins.right() + 1, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const auto margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3 + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitting();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) showFitting();
}

void ElidedLabel::showFitting() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width());
    // setText() can ask for a new layout, which may resize the label and lead back here; skipping
    // an equal text ends that round.
    if (shown != text()) setText(shown);
}

}  // namespace kelmora
