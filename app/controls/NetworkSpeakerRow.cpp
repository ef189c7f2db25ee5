/*
 * Draws a room as a flat button, with its name on the left and its member count and group partners
 * on the right. The constructor puts the name and address into the button's text, tooltip and
 * accessibility fields, while painting takes the detail straight from the stored room. Hover
 * events set a flag and ask for a repaint, and the fill follows hover, press and focus.
 */
#include "app/controls/NetworkSpeakerRow.hpp"

#include "app/look/Accent.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>

namespace kelmora {

namespace {
constexpr int padding = 8;
constexpr int rowHeight = 30;
}  // namespace

NetworkSpeakerRow::NetworkSpeakerRow(HouseholdRoom room) : room_(std::move(room)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(QString::fromStdString(room_.name));
    // Needs setText() first, because text() supplies the name.
    setAccessibleName(text() + ", " + detailText(room_));
    setAccessibleDescription(QString::fromStdString(room_.address));
    setToolTip(QString::fromStdString(room_.address));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString NetworkSpeakerRow::membersText(int members) {
    return tr("%n speaker(s)", nullptr, members);
}

QString NetworkSpeakerRow::detailText(const HouseholdRoom& room) {
    QStringList names;
    for (const auto& name : room.groupedWith)
        names.append(QString::fromStdString(name));
    const QString members = membersText(room.members);
    // Two members grouped with Kitchen and Bath give, untranslated, "2 speaker(s) · with Kitchen,
    // Bath"; without partners only the count remains.
    return names.isEmpty() ? members : tr("%1 · with %2").arg(members, names.join(", "));
}

QSize NetworkSpeakerRow::sizeHint() const {
    // Large fonts win over the base height: at a font height of 20 the row needs 20 + 2 * 8 = 36,
    // more than an unscaled 30.
    return {200, std::max(Typography::scaled(rowHeight), fontMetrics().height() + 2 * padding)};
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
        // Inset by half the pen width of 1.5, so the stroke stays within the filled area.
        painter.drawRoundedRect(area.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    const QRect inside = rect().adjusted(padding, 0, -padding, 0);
    // The name keeps at least half the row; a long list of grouped rooms is cut short.
    const QFont detailFont = Typography::caption();
    const QFontMetrics detailMetrics(detailFont);
    // In a row 300 wide, inside is 284 and the detail gets at most 142.
    const QString detail = detailMetrics.elidedText(detailText(room_), Qt::ElideRight, inside.width() / 2);
    const int detailWidth = detailMetrics.horizontalAdvance(detail);

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // A detail 60 wide leaves the name 284 - 60 - 8 = 216 of that row.
    const QRect nameArea = inside.adjusted(0, 0, -(detailWidth + padding), 0);
    painter.drawText(nameArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, nameArea.width()));
    painter.setPen(Typography::secondary(palette()));
    painter.setFont(detailFont);
    painter.drawText(inside, Qt::AlignVCenter | Qt::AlignRight, detail);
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
