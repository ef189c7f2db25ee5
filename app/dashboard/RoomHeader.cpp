/*
 * Builds the dark card at the head of the speaker detail and keeps its edit button in step with
 * the bridge. The constructor styles the parts, nests them in two rows and connects them. After
 * that there are two ways in: showSpeaker fills the two labels, and the model's changed signal
 * runs refresh. The status line and the stream button get the model themselves, so nothing is
 * passed on to them here.
 */
#include "app/dashboard/RoomHeader.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {

constexpr int tileSize = 62;
constexpr int symbolSize = 32;

Card::Style headerStyle() {
    return Card::gradientStyle(QColor::fromRgbF(0.08f, 0.12f, 0.31f), QColor::fromRgbF(0.19f, 0.24f, 0.6f), 21,
                               QMargins(22, 22, 22, 22), 20, QBoxLayout::TopToBottom);
}

// Starts from the StatusLine defaults and overrides three of them, so other settings follow any
// change made there.
StatusLine::Style statusStyle() {
    StatusLine::Style style;
    style.showsDot = false;
    style.font = Typography::subheadline();
    style.textOpacity = 0.88;
    return style;
}

}  // namespace

RoomHeader::Tile::Tile() {
    setFixedSize(Typography::scaled(tileSize), Typography::scaled(tileSize));
    AccessibleMarks::markDecoration(*this);
}

void RoomHeader::Tile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, whiteAt(0.13));
    // The symbol is centred by hand: with scaled sizes of 62 and 32 the inset is (62 - 32) / 2 =
    // 15 on each side.
    const int side = Typography::scaled(symbolSize);
    const int inset = (width() - side) / 2;
    Icons::bundledSymbol("speaker-filled", Qt::white).paint(&painter, QRect(inset, inset, side, side));
}

RoomHeader::RoomHeader(BridgeModel& model, Settings& settings)
    : Card(headerStyle()),
      model_(model),
      status_(model, statusStyle()),
      stream_(model, settings, StreamButton::Variant::dashboard) {
    name_.setObjectName("speakerName");
    address_.setObjectName("speakerAddress");
    edit_.setObjectName("edit");
    status_.setObjectName("status");
    stream_.setObjectName("stream");
    name_.setFont(Typography::system(34, QFont::DemiBold));
    // Plain text keeps a name that happens to contain tags from being rendered as rich text, which
    // QLabel would otherwise detect by itself.
    name_.setTextFormat(Qt::PlainText);
    setTextColour(name_, Qt::white);
    AccessibleMarks::markHeading(name_);
    address_.setFont(Typography::monospaced(11));
    address_.setTextFormat(Qt::PlainText);
    address_.setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(address_, whiteAt(0.76));
    titles_.setContentsMargins(0, 0, 0, 0);
    titles_.setSpacing(4);
    titles_.addWidget(&name_);
    titles_.addWidget(&address_);

    edit_.setIcon(Icons::bundledSymbol("edit", Qt::white));
    edit_.setIconSize(QSize(Typography::scaled(16), Typography::scaled(16)));
    edit_.setFixedSize(Typography::scaled(24), Typography::scaled(24));
    edit_.setAutoRaise(true);
    edit_.setToolTip(tr("Edit speaker"));
    // The button shows just an icon, so a screen reader needs this name.
    edit_.setAccessibleName(tr("Edit speaker"));
    // A QToolButton takes the focus by Tab alone by default; this adds focus by click.
    edit_.setFocusPolicy(Qt::StrongFocus);

    top_.setContentsMargins(0, 0, 0, 0);
    top_.setSpacing(14);
    top_.addWidget(&tile_, 0, Qt::AlignTop);
    top_.addLayout(&titles_, 1);
    top_.addWidget(&edit_, 0, Qt::AlignTop);

    stream_.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stream_.setFixedHeight(Typography::scaled(32));
    bottom_.setContentsMargins(0, 0, 0, 0);
    bottom_.setSpacing(10);
    bottom_.addWidget(&status_, 1);
    bottom_.addWidget(&stream_);

    // The parts are members, not heap children. They are destroyed before the QWidget base, which
    // therefore no longer finds them among its children to delete.
    content().addLayout(&top_);
    content().addLayout(&bottom_);

    connect(&edit_, &QToolButton::clicked, this, &RoomHeader::editRequested);
    connect(&model_, &BridgeModel::changed, this, &RoomHeader::refresh);
    // The signal reports later changes only, so the initial state is read once here.
    refresh();
}

void RoomHeader::showSpeaker(const QString& name, const QString& address) {
    name_.setFullText(name);
    address_.setText(address);
}

void RoomHeader::refresh() {
    const auto& bridge = model_.bridge();
    edit_.setEnabled(!bridge.active() && !bridge.busy());
}

}  // namespace kelmora
