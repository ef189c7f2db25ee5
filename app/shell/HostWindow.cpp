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

QRect HostWindow::roomIn(const QRect& available) {
    return available.adjusted(frameRoom.left(), frameRoom.top(), -frameRoom.right(), -frameRoom.bottom());
}

void HostWindow::showCentred() {
    if (const auto* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // The frame is not known before the window is shown: the content is kept inside the
        // room it leaves and centred there, so the title bar stays on the screen too.
        const QRect room = roomIn(screen->availableGeometry());
        const QSize fitted = size().boundedTo(room.size());
        setMinimumSize(minimumSize().boundedTo(fitted));
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, fitted, room));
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
