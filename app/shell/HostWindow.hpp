#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kelmora {

// A top-level window around one content widget, which it owns. Closing it (by its close button
// or by close()) emits closed(); the window's owner then drops it. Main thread only.
class HostWindow final : public QWidget {
    Q_OBJECT

public:
    explicit HostWindow(const QString& title);

    // Replaces the content; the previous one is destroyed.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return content_.get(); }

    // Room a window manager's frame may take around a window: a title bar and borders.
    static constexpr QMargins frameRoom{8, 40, 8, 8};
    // Where a window's content may lie in a screen's available area, frame included.
    static QRect roomIn(const QRect& available);

    // Shows the window in front, in the middle of its screen's available area; a window larger
    // than that area (a large font, a high scale factor) is made as small as needed to fit.
    void showCentred();
    // Shows it (restored when minimised), raises it and asks for the keyboard focus.
    void bringToFront();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout layout_;
    std::unique_ptr<QWidget> content_;
};

}  // namespace kelmora
