#pragma once

// The main of every application suite: the offscreen platform with a 1920×1080 screen unless
// another platform is asked for, a private configuration and runtime directory, so that no test
// reads or writes the user's settings, and the German translation, which the views' tests expect.

#include "app/shell/Translations.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

namespace kelmora::testing {

// The temporary home of this test program's configuration; lives until the program ends.
inline QTemporaryDir& privateConfigDirectory() {
    static QTemporaryDir directory;
    return directory;
}

inline void usePrivateDirectories() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KELMORA_OFFSCREEN_SCREENS);
    const auto root = privateConfigDirectory().path();
    QDir(root).mkpath("config");
    QDir(root).mkpath("runtime");
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
}

// After the application object exists: the views' texts in German.
inline void speakGerman() {
    Translations::install(QLocale(QLocale::German, QLocale::Germany));
}

// The object of type T named `name` inside `root`, as the views name their parts. The program
// stops when there is none: every test that asks for it would fail.
template <class T>
T& part(const QObject& root, const char* name) {
    auto* found = root.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named \"%s\" in %s", T::staticMetaObject.className(), name, root.metaObject()->className());
    return *found;
}

// Engine texts in QtTest comparisons, so that a failure prints them.
inline QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace kelmora::testing

#define KELMORA_QT_TEST_MAIN(TestClass)            \
    int main(int argc, char* argv[]) {             \
        kelmora::testing::usePrivateDirectories(); \
        QApplication application(argc, argv);      \
        kelmora::testing::speakGerman();           \
        TestClass test;                            \
        return QTest::qExec(&test, argc, argv);    \
    }
