#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QString>

namespace kelmora {

// A filled push button in a tint colour with white, semibold text and an optional leading
// icon, for the one main action of a view. It fills the width it is given. Main thread only.
class ProminentButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ProminentButton(QColor tint, QWidget* parent = nullptr);

    // The symbol by name (drawn in white); empty for none.
    void setSymbol(const char* name);
    const QString& symbolName() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    QString symbol_;
};

}  // namespace kelmora
