#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kelmora {

// A small spinning progress indicator of a fixed size, drawn in one colour (the palette's text
// colour unless given). It turns only while it is visible. Main thread only.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(int size, QColor colour = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    QColor colour_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace kelmora
