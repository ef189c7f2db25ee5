#pragma once

#include "app/look/BusyIndicator.hpp"
#include "app/state/BridgeModel.hpp"

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace kelmora {

// How a StatusLine looks.
struct StatusLineStyle {
    bool showsDot = true;
    QFont font;  // default: caption
    QColor text{255, 255, 255};
    qreal textOpacity = 0.83;
    int spacing = 6;
};

// The controller's status in one line, for a dark header: while the controller is busy a small
// progress indicator, otherwise (where shown) a dot that is green while the stream reaches the
// speaker; then the status text. Main thread only.
class StatusLine : public QWidget {
    Q_OBJECT

public:
    using Style = StatusLineStyle;
    // The panel's: dot, caption, white at 83 %.
    static Style panelStyle() { return {}; }

    explicit StatusLine(BridgeModel& model, Style style = panelStyle(), QWidget* parent = nullptr);

    // Active, and the speaker is connected.
    static bool streamReady(const Bridge& bridge);

    // Its parts: "statusText" and "statusProgress". The dot's colour; invalid while the dot is
    // not shown.
    QColor dotColour() const;

private:
    class Dot : public QWidget {
    public:
        Dot();
        void setColour(const QColor& colour);
        QColor colour() const { return colour_; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QColor colour_;
    };

    void refresh();

    BridgeModel& model_;
    Style style_;
    QHBoxLayout row_;
    BusyIndicator progress_;
    Dot dot_;
    QLabel text_;
};

}  // namespace kelmora
