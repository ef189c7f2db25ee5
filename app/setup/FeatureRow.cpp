/*
 * Draws a symbol tile beside a title and a wrapping detail text. The constructor fixes texts,
 * fonts and layout once, while the tile paints itself anew on each paint event and asks for the
 * accent colour then.
 */
#include "app/setup/FeatureRow.hpp"

#include "app/look/Accent.hpp"
#include "app/look/AccessibleMarks.hpp"
#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {
constexpr int tileSize = 36;
constexpr int symbolSize = 16;
}  // namespace

// Keeps the pointer and does not copy the text, so the symbol name must outlive the tile, as a
// string literal does.
FeatureRow::Tile::Tile(const char* symbol) : symbol_(symbol) {
    setFixedSize(Typography::scaled(tileSize), Typography::scaled(tileSize));
    AccessibleMarks::markDecoration(*this);
}

void FeatureRow::Tile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accentColor();
    fill.setAlphaF(0.10f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(shape, fill);
    const int side = Typography::scaled(symbolSize);
    // Integer division centres the symbol to within a pixel: a 45 pixel tile with a 20 pixel
    // symbol gives 25 / 2 = 12 on the left and 13 on the right.
    const QRect symbol((width() - side) / 2, (height() - side) / 2, side, side);
    Icons::bundledSymbol(symbol_, accentColor()).paint(&painter, symbol);
}

FeatureRow::FeatureRow(const char* symbol, const QString& title, const QString& detail)
    : tile_(symbol), title_(title), detail_(detail) {
    title_.setFont(Typography::system(11, QFont::DemiBold));
    detail_.setFont(Typography::caption());
    detail_.setWordWrap(true);
    setSecondaryText(detail_);
    text_.setContentsMargins(0, 0, 0, 0);
    text_.setSpacing(3);
    text_.addWidget(&title_);
    text_.addWidget(&detail_);
    row_.setContentsMargins(0, 0, 0, 0);
    row_.setSpacing(11);
    row_.addWidget(&tile_, 0, Qt::AlignVCenter);
    row_.addLayout(&text_, 1);
    setLayout(&row_);
}

}  // namespace kelmora
