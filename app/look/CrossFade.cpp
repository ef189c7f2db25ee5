/*
 * Grabs a picture of the parent, lays it over the parent and repaints it with the animation's
 * falling opacity until the end releases the picture and hides the overlay.
 */
#include "app/look/CrossFade.hpp"

#include <QPainter>

namespace kelmora {

CrossFade::CrossFade(QWidget& parent) : QWidget(&parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_.setStartValue(1.0);
    animation_.setEndValue(0.0);
    animation_.setDuration(static_cast<int>(duration.count()));
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        before_ = {};
        hide();
    });
    hide();
}

void CrossFade::start() {
    auto& parent = *parentWidget();
    animation_.stop();
    hide();  // not in the picture
    before_ = parent.isVisible() ? parent.grab() : QPixmap();
    // A parent that is hidden or has no area gives no picture, and its new content then appears
    // without a fade.
    if (before_.isNull()) return;
    setGeometry(parent.rect());
    raise();
    show();
    animation_.start();
}

void CrossFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(animation_.currentValue().toDouble());
    painter.drawPixmap(0, 0, before_);
}

}  // namespace kelmora
