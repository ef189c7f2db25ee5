#pragma once

#include <QLabel>
#include <QString>

namespace kelmora {

// A one-line label for a name of any length: it asks for the width of its whole text but takes
// any narrower one, and then shows the text cut short with "…" (the whole text stays its
// accessible name and tooltip). Main thread only.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    ElidedLabel() = default;

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showFitting();

    QString full_;
};

}  // namespace kelmora
