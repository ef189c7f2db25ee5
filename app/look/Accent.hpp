#pragma once

#include <QColor>

namespace kelmora {

// The accent colour of the panel, the dashboard and the setup assistant.
inline QColor accentColor() {
    return QColor::fromRgbF(0.26f, 0.38f, 0.91f);
}

}  // namespace kelmora
