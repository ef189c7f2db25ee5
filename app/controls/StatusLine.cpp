/*
 * Derives the whole line from the bridge: each change of the model runs refresh, which picks the
 * progress indicator or the dot, colours the dot and sets the text. The constructor fixes fonts
 * and colours once from the style and ends with a first refresh, so the line is right before the
 * model reports anything.
 */
#include "app/controls/StatusLine.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"

#include <QPainter>

namespace kelmora {

namespace {
const QColor ready{52, 199, 89};
}

StatusLine::Dot::Dot() {
    setFixedSize(Typography::scaled(6), Typography::scaled(6));
}

void StatusLine::Dot::setColour(const QColor& colour) {
    // refresh passes a colour on each change of the model; only a different one costs a repaint.
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void StatusLine::Dot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(rect());
}

StatusLine::StatusLine(BridgeModel& model, Style style, QWidget* parent)
    : QWidget(parent), model_(model), style_(std::move(style)), progress_(10, style_.text) {
    text_.setObjectName("statusText");
    progress_.setObjectName("statusProgress");
    row_.setContentsMargins(0, 0, 0, 0);
    row_.setSpacing(style_.spacing);
    row_.addWidget(&progress_, 0, Qt::AlignVCenter);
    row_.addWidget(&dot_, 0, Qt::AlignVCenter);
    AccessibleMarks::markDecoration(dot_);
    row_.addWidget(&text_, 1, Qt::AlignVCenter);
    setLayout(&row_);

    text_.setFont(style_.font == QFont() ? Typography::caption() : style_.font);
    QColor colour = style_.text;
    colour.setAlphaF(static_cast<float>(style_.textOpacity));
    auto palette = text_.palette();
    palette.setColor(QPalette::WindowText, colour);
    text_.setPalette(palette);
    text_.setTextFormat(Qt::PlainText);

    connect(&model_, &BridgeModel::changed, this, &StatusLine::refresh);
    refresh();
}

bool StatusLine::streamReady(const Bridge& bridge) {
    return bridge.active() && bridge.status().phase == BridgeStatus::Phase::connected;
}

QColor StatusLine::dotColour() const {
    // isHidden asks whether the dot itself was hidden. isVisible would also be false while the
    // window is not on screen yet.
    return dot_.isHidden() ? QColor() : dot_.colour();
}

void StatusLine::refresh() {
    const auto& bridge = model_.bridge();
    const bool busy = bridge.busy();
    progress_.setVisible(busy);
    dot_.setVisible(!busy && style_.showsDot);
    QColor idle = style_.text;
    idle.setAlphaF(0.42f);
    // Set while the dot is hidden too, so it has the right colour when it comes back.
    dot_.setColour(streamReady(bridge) ? ready : idle);
    text_.setText(EngineText::status(bridge.status()));
}

}  // namespace kelmora
