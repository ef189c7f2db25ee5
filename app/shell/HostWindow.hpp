#pragma once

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

    // Shows the window in the middle of its screen's available area, in front.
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
