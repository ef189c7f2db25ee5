/*
 * Shows one step as current, done or still ahead. showFor() compares the row's own step with the
 * assistant's, stores the two flags and restyles icon and title; paintEvent() later reads the
 * stored flag to draw the highlight.
 */
#include "app/setup/SetupStepRow.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {
constexpr int iconWidth = 16;
}

SetupStepRow::SetupStepRow(SetupStep step, const char* symbol, const QString& title)
    : step_(step), symbol_(symbol), title_(title) {
    row_.setContentsMargins(10, 9, 10, 9);
    row_.setSpacing(8);
    icon_.setFixedWidth(Typography::scaled(iconWidth));
    icon_.setAlignment(Qt::AlignCenter);
    AccessibleMarks::markDecoration(icon_);
    row_.addWidget(&icon_);
    row_.addWidget(&title_, 1);
    setLayout(&row_);
    setAccessibleName(title);
    // Gives the row its icon, font and colour before the sidebar first calls showStep().
    showFor(SetupStep::welcome);
}

void SetupStepRow::showFor(SetupStep current) {
    current_ = step_ == current;
    // Relies on the order of the enum: while audio is current, the speaker row is done and gets
    // the check mark; while welcome is current, it is neither.
    done_ = step_ < current;
    const QColor ink = whiteAt(current_ ? 1.0 : 0.76);
    icon_.setPixmap(
        Icons::bundledSymbol(done_ ? "check-circle-filled" : symbol_, ink)
            .pixmap(QSize(Typography::scaled(iconWidth), Typography::scaled(iconWidth)), devicePixelRatioF()));
    title_.setFont(Typography::system(13, current_ ? QFont::DemiBold : QFont::Normal));
    setTextColour(title_, ink);
    AccessibleMarks::setSelected(*this, current_);
    // The highlight is painted by hand, so a changed current_ needs a repaint request.
    update();
}

void SetupStepRow::paintEvent(QPaintEvent*) {
    // The other rows paint nothing here and let the sidebar's gradient show through.
    if (!current_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(shape, whiteAt(0.16));
}

}  // namespace kelmora
