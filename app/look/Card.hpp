#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>
#include <utility>

namespace kelmora {

// How a Card looks and lays out its content.
struct CardStyle {
    qreal radius = 12;
    QMargins padding{12, 12, 12, 12};
    int spacing = 9;
    QBoxLayout::Direction direction = QBoxLayout::TopToBottom;
    // Invalid colours take the palette's: the text colour at 3.5 % (fill) and 8 % (border).
    QColor fill;
    QColor border;
    // From the bottom-leading to the top-trailing corner; replaces the fill.
    std::optional<std::pair<QColor, QColor>> gradient;
};

// A rounded rectangle that holds a column (or a row) of widgets: painted with a fill or a
// linear gradient, and a one-pixel border inside its edge. The content is added by its owner
// to content(); the widgets stay the owner's. Main thread only.
class Card : public QWidget {
    Q_OBJECT

public:
    using Style = CardStyle;

    // A card of the panel: a column, radius 12, padding 12, spacing 9.
    static Style panelStyle() { return {}; }
    // A row (or column) on a gradient without a border, e.g. a header.
    static Style gradientStyle(QColor from, QColor to, qreal radius, QMargins padding, int spacing,
                               QBoxLayout::Direction direction = QBoxLayout::LeftToRight);

    explicit Card(Style style = panelStyle(), QWidget* parent = nullptr);

    QBoxLayout& content() { return layout_; }
    const Style& style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    QBoxLayout layout_;
};

}  // namespace kelmora
