/*
 * Paints a sidebar row by hand over the background the style supplies, and reports the height this
 * takes. Both methods use the same fonts and spacing constants, so a change to the layout in paint
 * has to be matched in sizeHint. The name comes from the display role, the address from the list
 * model's own role.
 */
#include "app/dashboard/SpeakerRowDelegate.hpp"

#include "app/look/Icons.hpp"
#include "app/look/Typography.hpp"
#include "app/state/SavedSpeakerListModel.hpp"

#include <QApplication>
#include <QPainter>

namespace kelmora {

namespace {
// Of these, symbolSize alone goes through Typography::scaled; the spacings are used as they stand.
constexpr int padding = 5;
constexpr int sidePadding = 8;
constexpr int symbolSize = 16;
constexpr int gap = 8;
constexpr int lineGap = 1;
}  // namespace

void SpeakerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The style draws just the panel with its selection; text and icon are left out because they
    // are drawn below.
    background.text.clear();
    background.icon = {};
    const auto* widget = option.widget;
    auto* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = ink;
    secondary.setAlphaF(selected ? 0.8f : 0.55f);

    const QRect area = option.rect.adjusted(sidePadding, padding, -sidePadding, -padding);
    const QFont name = Typography::headline();
    const QFont address = Typography::monospacedCaption();
    const int nameHeight = QFontMetrics(name).height();
    const int addressHeight = QFontMetrics(address).height();
    // Centres the two lines as one block. With line heights of 20 and 14, sizeHint gives 49, the
    // area is 39 high and the text starts (39 - 20 - 1 - 14) / 2 = 2 below its top.
    const int textTop = area.top() + (area.height() - nameHeight - lineGap - addressHeight) / 2;
    const int side = Typography::scaled(symbolSize);
    const QRect symbol(area.left(), area.top() + (area.height() - side) / 2, side, side);
    Icons::symbol("speaker", ink).paint(painter, symbol);

    // QRect::right() is the last pixel inside, hence the + 1 here and below. In a row 180 wide
    // starting at 0, with a symbol of 16, the text starts at 32 and is 140 wide.
    const int textLeft = symbol.right() + 1 + gap;
    const int textWidth = area.right() + 1 - textLeft;
    // The view uses this painter for other rows as well, so pen and font are restored afterwards.
    painter->save();
    painter->setPen(ink);
    painter->setFont(name);
    painter->drawText(QRect(textLeft, textTop, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setPen(secondary);
    painter->setFont(address);
    painter->drawText(QRect(textLeft, textTop + nameHeight + lineGap, textWidth, addressHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(SavedSpeakerListModel::AddressRole).toString());
    painter->restore();
}

QSize SpeakerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const int height = QFontMetrics(Typography::headline()).height() + lineGap +
                       QFontMetrics(Typography::monospacedCaption()).height() + 2 * padding + 4;
    // The width is the same for every row; a longer name is elided in paint.
    return {180, height};
}

}  // namespace kelmora
