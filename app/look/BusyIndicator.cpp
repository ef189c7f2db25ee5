/*
 * Draws a ring of eight spokes whose bright end moves on by one spoke every 100 ms, a full turn in
 * 800 ms. The timer advances step_ and asks for a repaint, from which paintEvent() derives each
 * spoke's opacity.
 */
#include "app/look/BusyIndicator.hpp"

#include "app/look/Typography.hpp"

#include <QPainter>

namespace kelmora {

namespace {
constexpr int spokes = 8;
}

BusyIndicator::BusyIndicator(int size, QColor colour, QWidget* parent)
    : QWidget(parent), size_(Typography::scaled(size)), colour_(colour) {
    setFixedSize(size_, size_);
    setAccessibleName(tr("Loading"));
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = colour_.isValid() ? colour_ : palette().color(QPalette::WindowText);
    const qreal radius = size_ / 2.0;
    painter.translate(radius, radius);
    QPen pen(base, qMax(1.5, size_ / 8.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        QColor colour = base;
        // The spoke at step_ is the faintest and the one before it the strongest: at step_ 3,
        // spoke 3 gets 0.2 and spoke 2 gets 0.2 + 0.8 * 7 / 8 = 0.9. Adding spokes keeps the
        // remainder from going negative.
        colour.setAlphaF(0.2f + 0.8f * static_cast<float>((i + spokes - step_) % spokes) / spokes);
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(360.0 / spokes);
    }
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

}  // namespace kelmora
