/*
 * Builds a row of checkable buttons and paints the common track and the dividers behind them. A
 * button's position in the list is also its id in the button group, and the group's click signal
 * leads to setCurrentIndex() and then to activated(). The chosen index is not stored;
 * currentIndex() reads it from the checked states of the segments.
 */
#include "app/look/SegmentedPicker.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {
constexpr qreal radius = 6;
}

class SegmentedPicker::Segment final : public QAbstractButton {
public:
    explicit Segment(const QString& text) {
        setText(text);
        setCheckable(true);
        // The Tab key reaches a segment, while a mouse click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const auto metrics = fontMetrics();
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = isEnabled();
        QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
        // Held (while a stream runs), the choice stays readable: a neutral chip under the chosen
        // label, the others in a softer text colour, never pale on pale.
        if (isChecked()) {
            QColor fill = palette().color(QPalette::Active, enabled ? QPalette::Highlight : QPalette::WindowText);
            if (!enabled) fill.setAlphaF(0.16f);
            QPainterPath shape;
            // The chip is inset by 1.5 and its radius reduced by as much, to 4.5, so its corners
            // run parallel to those of the track.
            shape.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
            painter.fillPath(shape, fill);
            if (enabled) ink = palette().color(QPalette::HighlightedText);
        } else if (enabled && (isDown() || underMouse())) {
            QColor hover = palette().color(QPalette::WindowText);
            hover.setAlphaF(isDown() ? 0.12f : 0.06f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
            painter.fillPath(shape, hover);
        }
        if (!enabled) ink.setAlphaF(isChecked() ? 0.85f : 0.6f);
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
        // Qt sets this attribute on the window when the focus was moved by keyboard, so the ring
        // stays away from mouse use.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QColor focus = palette().color(QPalette::Highlight);
            painter.setPen(QPen(focus, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
    }

    // The hover fill depends on underMouse(), so entering and leaving both have to ask for a
    // repaint.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

SegmentedPicker::SegmentedPicker(const QString& accessibleName, QWidget* parent) : QWidget(parent) {
    setAccessibleName(accessibleName);
    row_.setContentsMargins(0, 0, 0, 0);
    row_.setSpacing(0);
    setLayout(&row_);
    group_.setExclusive(false);  // "none chosen" must be possible
    // A checkable button toggles before its click is reported. A click on the only chosen segment
    // has therefore switched it off already; setCurrentIndex() sees -1, switches it on again, and
    // activated() is emitted for it as well.
    connect(&group_, &QButtonGroup::idClicked, this, [this](int index) {
        setCurrentIndex(index);
        emit activated(index);
    });
}

// Defined here, where Segment is complete, because destroying the unique pointers needs the full
// type.
SegmentedPicker::~SegmentedPicker() = default;

void SegmentedPicker::setSegments(const QStringList& labels) {
    // The vector owns the segments, and a destroyed button leaves its group and layout by itself.
    // The new segments start unchecked, so a choice has to be set again after this call.
    segments_.clear();
    for (int i = 0; i < labels.size(); ++i) {
        auto segment = std::make_unique<Segment>(labels.at(i));
        segment->setAccessibleName(labels.at(i));
        group_.addButton(segment.get(), i);
        row_.addWidget(segment.get());
        segments_.push_back(std::move(segment));
    }
}

QAbstractButton& SegmentedPicker::segment(int index) const {
    // An index outside the row, a negative one included, makes at() throw std::out_of_range.
    return *segments_.at(static_cast<std::size_t>(index));
}

int SegmentedPicker::currentIndex() const {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (index == currentIndex()) return;
    // setChecked() does not raise the group's click signal, so activated() stays silent here. An
    // index that no segment has, such as -1, unchecks them all.
    for (std::size_t i = 0; i < segments_.size(); ++i)
        segments_[i]->setChecked(static_cast<int>(i) == index);
    // The dividers belong to the picker and depend on the choice, so it repaints along with its
    // segments.
    update();
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.07f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    QColor divider = palette().color(QPalette::WindowText);
    divider.setAlphaF(0.15f);
    painter.setPen(QPen(divider, 1));
    const int chosen = currentIndex();
    for (std::size_t i = 1; i < segments_.size(); ++i) {
        // No divider touches the chosen segment: of four segments with 1 chosen, the lines before
        // 1 and 2 are skipped and the one before 3 is drawn. With -1 all three are drawn.
        if (static_cast<int>(i) == chosen || static_cast<int>(i) - 1 == chosen) continue;
        const int x = segments_[i]->geometry().left();
        painter.drawLine(QPointF(x, 5), QPointF(x, height() - 5));
    }
}

}  // namespace kelmora
