/*
 * Lays out an icon beside a title and a detail text in a card and fills them from a message. The
 * box starts hidden; showMessage() keeps a copy of the message, sets icon, texts and accessible
 * description from it, and shows the box last, when its content is complete.
 */
#include "app/look/ResultBox.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

namespace kelmora {

namespace {

constexpr int symbolSize = 16;

// Built by a free function because the base class needs the style before the members of the box
// exist.
Card::Style boxStyle() {
    Card::Style style;
    style.radius = 8;
    style.padding = QMargins(10, 10, 10, 10);
    style.spacing = 9;
    style.direction = QBoxLayout::LeftToRight;
    style.fill = QColor::fromRgbF(0.5f, 0.5f, 0.55f, 0.1f);
    style.border = Qt::transparent;
    return style;
}

}  // namespace

ResultBox::ResultBox() : Card(boxStyle()) {
    icon_.setFixedSize(Typography::scaled(symbolSize), Typography::scaled(symbolSize));
    AccessibleMarks::markDecoration(icon_);
    title_.setFont(Typography::system(11, QFont::DemiBold));
    title_.setWordWrap(true);
    detail_.setFont(Typography::caption());
    detail_.setWordWrap(true);
    detail_.setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSecondaryText(detail_);
    text_.setContentsMargins(0, 0, 0, 0);
    text_.setSpacing(3);
    text_.addWidget(&title_);
    text_.addWidget(&detail_);
    content().addWidget(&icon_, 0, Qt::AlignTop);
    // The stretch gives the texts the width the icon leaves, which is the width they wrap at.
    content().addLayout(&text_, 1);
    // A child hidden explicitly stays hidden when its parent is shown, so no empty box appears
    // before the first message.
    hide();
}

void ResultBox::showMessage(const Message& message) {
    message_ = message;
    const QColor colour = message.success ? QColor(52, 199, 89) : QColor(255, 149, 0);
    icon_.setSymbol(message.success ? "check-circle-filled" : "alert-circle-filled", symbolSize, colour);
    title_.setText(message.title);
    detail_.setText(message.detail);
    setAccessibleName(message.title);
    setAccessibleDescription(message.detail);
    show();
}

}  // namespace kelmora
