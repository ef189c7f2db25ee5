#include "app/panel/PanelWindow.hpp"

#include <QCloseEvent>
#include <QKeyEvent>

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
    layout_.setContentsMargins(0, 0, 0, 0);
    layout_.setSizeConstraint(QLayout::SetFixedSize);
    layout_.addWidget(&view_);
    setLayout(&layout_);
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
    if (event->type() == QEvent::ActivationChange && presentation_ == Presentation::placedByCompositor &&
        !isActiveWindow() && isVisible()) {
        hide();
    }
}

void PanelWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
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
