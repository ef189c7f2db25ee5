#pragma once

#include <QLocale>
#include <QString>

namespace kelmora {

// The application's language. German where the desktop asks for it (LANGUAGE, then LC_ALL,
// LC_MESSAGES, LANG), English everywhere else: the source texts are English, and the English
// translation only carries the plural forms. Numbers in texts follow the chosen language. Main
// thread only, after the application object exists.
class Translations {
public:
    // Installs the translation for the first of `locale`'s languages that has one, with Qt's
    // own texts in that language; replaces what an earlier call installed. Views made before
    // keep their words.
    static void install(const QLocale& locale = QLocale::system());
    // The language installed: "de" or "en".
    static QString language();
};

}  // namespace kelmora
