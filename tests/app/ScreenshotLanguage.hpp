#pragma once

// The language the screenshot programs render in: English when KELMORA_SCREENSHOT_LANGUAGE is
// "en" (their pictures then carry the suffix "-en" and the rooms English names), German
// otherwise. Main (test) thread only, after the application object exists.

#include "app/shell/Translations.hpp"

#include <QLocale>
#include <QString>

namespace kelmora::testing {

inline bool screenshotsInEnglish() {
    return qEnvironmentVariable("KELMORA_SCREENSHOT_LANGUAGE") == "en";
}

inline void useScreenshotLanguage() {
    if (screenshotsInEnglish()) Translations::install(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A room's name as a household of the pictures' language would call it.
inline std::string screenshotRoom(const char* german, const char* english) {
    return screenshotsInEnglish() ? english : german;
}

}  // namespace kelmora::testing
