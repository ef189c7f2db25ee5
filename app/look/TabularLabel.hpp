#pragma once

#include <QLabel>

namespace kelmora {

// A label for a number that changes in place (the volume percentage): every digit takes the
// width of the widest, so the text does not wobble as the value changes, whatever the font's own
// digits are. It draws its text on one line, aligned as set. Main thread only.
class TabularLabel final : public QLabel {
    Q_OBJECT

public:
    TabularLabel() = default;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int digitWidth() const;
    int textWidth() const;
};

}  // namespace kelmora
