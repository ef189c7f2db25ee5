/*
 * Swaps the process-wide translators and the default number format together, keeping the loaded
 * texts in two function-local translators and reading the language back from the first of them
 * instead of storing it.
 */
#include "app/shell/Translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cassert>

namespace kelmora {

namespace {

QTranslator& ownTexts() {
    static QTranslator translator;
    return translator;
}

QTranslator& qtTexts() {
    static QTranslator translator;
    return translator;
}

}  // namespace

void Translations::install(const QLocale& locale) {
    assert(QCoreApplication::instance());
    QCoreApplication::removeTranslator(&ownTexts());
    QCoreApplication::removeTranslator(&qtTexts());
    if (!ownTexts().load(locale, "kelmora", "_", ":/i18n")) {
        const bool english = ownTexts().load("kelmora_en", ":/i18n");
        assert(english);
        static_cast<void>(english);
    }
    QCoreApplication::installTranslator(&ownTexts());

    // Has to follow the load above, because language() reads the translator just filled.
    QLocale chosen(language());
    chosen.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(chosen);
    if (qtTexts().load(chosen, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts());
    }
}

QString Translations::language() {
    const QString installed = ownTexts().language();
    // A translation tagged "de_DE" gives "de"; an empty tag counts as English.
    return installed.isEmpty() ? QString("en") : installed.left(2);
}

}  // namespace kelmora
