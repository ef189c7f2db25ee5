/*
 * Wraps the panel view in a top-level window whose flags, border, height limit and ways of closing
 * all follow from the presentation fixed at construction. The layout holds the window to the
 * view's size, so the height is steered only through fitTo, which passes the screen's room down to
 * the view. Hiding stamps a time that the tray item's toggle compares with the next click.
 */
#include "app/panel/PanelWindow.hpp"

#include "app/shell/HostWindow.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

namespace kelmora {

namespace {

Qt::WindowFlags flagsFor(PanelWindow::Presentation presentation) {
    switch (presentation) {
        case PanelWindow::Presentation::popup:
            return Qt::Popup | Qt::FramelessWindowHint;
        case PanelWindow::Presentation::placedByCompositor:
            return Qt::Tool | Qt::FramelessWindowHint;
        case PanelWindow::Presentation::window:
            break;
    }
    // There is no maximise button, in keeping with the fixed size that the layout imposes on the
    // window.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::WindowMinimizeButtonHint;
}

}  // namespace

PanelWindow::PanelWindow(Presentation presentation, BridgeModel& model, SpeakerLibrary& library, Settings& settings,
                         PanelView::Actions actions)
    : QWidget(nullptr, flagsFor(presentation)),
      presentation_(presentation),
      view_(model, library, settings, std::move(actions)) {
    setWindowTitle("Kelmora");
    setAccessibleName("Kelmora");
    // Without the window manager's frame, a line of our own parts the panel from what lies behind.
    const int edge = presentation_ == Presentation::window ? 0 : 1;
    layout_.setContentsMargins(edge, edge, edge, edge);
    layout_.setSizeConstraint(QLayout::SetFixedSize);
    layout_.addWidget(&view_);
    setLayout(&layout_);
}

void PanelWindow::fitTo(const QRect& available) {
    constexpr int gap = 8;
    const int room =
        presentation_ == Presentation::window ? HostWindow::roomIn(available).height() : available.height() - 2 * gap;
    const int edge = layout_.contentsMargins().top() + layout_.contentsMargins().bottom();
    // The limit covers the view alone, so the layout's top and bottom margins come off too: an
    // available height of 1000 leaves a popup 1000 - 16 - 2 = 982.
    view_.setHeightLimit(room - edge);
}

void PanelWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (presentation_ == Presentation::window) return;
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.35f);
    QPainter painter(this);
    painter.setPen(QPen(edge, 1));
    // A pen is centred on its path, so the half-pixel inset keeps the line inside the one-pixel
    // margin that the layout leaves round the view.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && presentation_ != Presentation::window) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange arrives on gaining the focus as well as on losing it, hence the check of
    // isActiveWindow. A popup needs no such handling, as Qt closes it on a click outside.
    if (event->type() == QEvent::ActivationChange && presentation_ == Presentation::placedByCompositor &&
        !isActiveWindow() && isVisible()) {
        hide();
    }
}

void PanelWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A steady clock, because togglePanel measures the time elapsed since, which a change of the
    // system time must not distort.
    hiddenAt_ = std::chrono::steady_clock::now();
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    if (presentation_ != Presentation::window) {
        QWidget::closeEvent(event);
        return;
    }
    // The window is the application's only presence: it stays while the application shuts down.
    event->ignore();
    emit closeRequested();
}

}  // namespace kelmora
