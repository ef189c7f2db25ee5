#pragma once

#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QString>

#include <string_view>

namespace kelmora {

// A symbol as a label's picture, at a fixed size of the layout (scaled with the desktop's font
// like the text): in a colour role of the label's palette (the
// secondary text colour is QPalette::PlaceholderText) or in a fixed colour. It is drawn anew
// whenever the palette, the icon theme or the style changes, so it always matches the text
// beside it. Main thread only.
class SymbolLabel final : public QLabel {
    Q_OBJECT

public:
    SymbolLabel() = default;

    void setSymbol(std::string_view name, int size, QPalette::ColorRole role = QPalette::WindowText);
    void setSymbol(std::string_view name, int size, const QColor& fixed);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    QString name_;
    int size_ = 0;
    QPalette::ColorRole role_ = QPalette::WindowText;
    QColor fixed_;
};

}  // namespace kelmora
