#include "app/controls/NetworkSpeakerRow.hpp"

#include "app/look/Accent.hpp"
#include "app/look/TextColour.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {
constexpr int padding = 8;
constexpr int rowHeight = 30;
}  // namespace

NetworkSpeakerRow::NetworkSpeakerRow(HouseholdRoom room) : room_(std::move(room)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(QString::fromStdString(room_.name));
    setAccessibleName(text() + ", " + membersText(room_.members));
    setAccessibleDescription(QString::fromStdString(room_.address));
    setToolTip(QString::fromStdString(room_.address));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString NetworkSpeakerRow::membersText(int members) {
    return QString::number(members) + " Lautsprecher";
}

QSize NetworkSpeakerRow::sizeHint() const {
    return {200, rowHeight};
}

void NetworkSpeakerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (hovered_ || isDown() || hasFocus()) {
        QColor fill = accentColor();
        fill.setAlphaF(isDown() ? 0.22f : 0.12f);
        QPainterPath path;
        path.addRoundedRect(area, 6, 6);
        painter.fillPath(path, fill);
    }
    if (hasFocus()) {
        QPen pen(accentColor());
        pen.setWidthF(1.5);
        painter.setPen(pen);
        painter.drawRoundedRect(area.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    const QRect inside = rect().adjusted(padding, 0, -padding, 0);
    const QString count = membersText(room_.members);
    const QFont countFont = Typography::caption();
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect nameArea = inside.adjusted(0, 0, -(countWidth + padding), 0);
    painter.drawText(nameArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, nameArea.width()));
    painter.setPen(Typography::secondary(palette()));
    painter.setFont(countFont);
    painter.drawText(inside, Qt::AlignVCenter | Qt::AlignRight, count);
}

void NetworkSpeakerRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NetworkSpeakerRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kelmora
