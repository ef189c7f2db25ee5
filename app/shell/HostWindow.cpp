#include "app/shell/HostWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace kelmora {

HostWindow::HostWindow(const QString& title) {
    setWindowTitle(title);
    layout_.setContentsMargins(0, 0, 0, 0);
    layout_.setSpacing(0);
    setLayout(&layout_);
}

void HostWindow::setContent(std::unique_ptr<QWidget> content) {
    content_ = std::move(content);
    if (content_) layout_.addWidget(content_.get());
}

void HostWindow::showCentred() {
    if (const auto* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // The frame is not known before the window is shown: the content area is centred.
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
    }
    show();  // a window shown for the first time opens in front
    activateWindow();
}

void HostWindow::bringToFront() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

}  // namespace kelmora
