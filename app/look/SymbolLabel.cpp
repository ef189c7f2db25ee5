/*
 * Keeps a symbol's name, size and colour rule and draws them into the label's pixmap. Both
 * setSymbol() overloads end in render(), and changeEvent() calls it again with the stored values,
 * since a pixmap does not follow the palette by itself.
 */
#include "app/look/SymbolLabel.hpp"

#include "app/look/Icons.hpp"
#include "app/look/Typography.hpp"

namespace kelmora {

void SymbolLabel::setSymbol(std::string_view name, int size, QPalette::ColorRole role) {
    name_ = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    size_ = size;
    role_ = role;
    // An invalid colour means that the role decides; a fixed colour left from an earlier call
    // would win over it.
    fixed_ = QColor();
    render();
}

void SymbolLabel::setSymbol(std::string_view name, int size, const QColor& fixed) {
    // This call clears fixed_, so the colour has to be stored after it and the symbol rendered
    // again.
    setSymbol(name, size);
    fixed_ = fixed;
    render();
}

void SymbolLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    const auto type = event->type();
    if (type == QEvent::PaletteChange || type == QEvent::ThemeChange || type == QEvent::StyleChange ||
        type == QEvent::EnabledChange) {
        render();
    }
}

void SymbolLabel::render() {
    // A change event can arrive before the first setSymbol(), when there is no name to draw.
    if (name_.isEmpty()) return;
    const auto name = name_.toStdString();
    // The active colours: a label is drawn before its window is shown, and not again when the
    // window comes to the front.
    const QColor colour = fixed_.isValid() ? fixed_ : palette().color(QPalette::Active, role_);
    const auto mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const int side = Typography::scaled(size_);
    setPixmap(Icons::symbol(name, colour).pixmap(QSize(side, side), devicePixelRatioF(), mode));
}

}  // namespace kelmora
