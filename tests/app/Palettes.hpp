#pragma once

// The desktop's colour schemes as the views meet them: Qt's own light palette and a dark one,
// as a dark desktop theme hands it to the application. Main (test) thread only.

#include "tests/app/ScreenshotLanguage.hpp"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace kelmora::testing {

inline QPalette lightPalette() {
    return QApplication::style()->standardPalette();
}

inline QPalette darkPalette() {
    QPalette dark(QColor(0x3a, 0x3a, 0x3c), QColor(0x2a, 0x2a, 0x2c));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x34));
    dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    return dark;
}

// The palette the screenshot programs render in: dark when KELMORA_SCREENSHOT_PALETTE is
// "dark". Their pictures then carry the suffix "-dark" (after the language's).
inline bool screenshotsInDark() {
    return qEnvironmentVariable("KELMORA_SCREENSHOT_PALETTE") == "dark";
}

inline void useScreenshotPalette() {
    if (screenshotsInDark()) QApplication::setPalette(darkPalette());
}

inline QString screenshotName(const QString& name) {
    QString named = name;
    if (screenshotsInEnglish()) named.insert(named.lastIndexOf('.'), "-en");
    if (screenshotsInDark()) named.insert(named.lastIndexOf('.'), "-dark");
    return named;
}

}  // namespace kelmora::testing
