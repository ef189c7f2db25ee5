#pragma once

#include "app/panel/PanelView.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

namespace kelmora {

// The top-level window that shows the panel, in one of three ways: a frameless popup beside the
// tray (closed by a click elsewhere or Escape), a frameless window that the compositor places
// (Wayland: closed by Escape or when it loses the focus), or, without a tray, an ordinary
// window whose closing asks to quit. The window's size follows the panel's; a frameless one has
// a thin line round its edge. Main thread only.
class PanelWindow : public QWidget {
    Q_OBJECT

public:
    enum class Presentation { popup, placedByCompositor, window };

    PanelWindow(Presentation presentation, BridgeModel& model, SpeakerLibrary& library, Settings& settings,
                PanelView::Actions actions);

    Presentation presentation() const { return presentation_; }
    // Lets the panel grow only as tall as the screen's available area `available` holds with
    // this window's frame (or, frameless, a small gap) around it.
    void fitTo(const QRect& available);
    // When the panel was last hidden; the epoch if never.
    std::chrono::steady_clock::time_point hiddenAt() const { return hiddenAt_; }

signals:
    // Ordinary window only: the user closed it. The window stays until the application ends.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Presentation presentation_;
    QVBoxLayout layout_;
    PanelView view_;
    std::chrono::steady_clock::time_point hiddenAt_{};
};

}  // namespace kelmora
