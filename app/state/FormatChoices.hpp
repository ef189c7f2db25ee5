#pragma once

#include "protocol/AudioFormat.hpp"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <vector>

namespace kelmora {

// One stream format as the pickers offer it: its label, the short hint under the panel's and
// the dashboard's picker, and the sentence under the assistant's.
struct FormatChoice {
    AudioFormat format;
    QString label;
    QString hint;
    QString explanation;
};

// The stream formats the user chooses between, in the pickers' order. Any thread.
class FormatChoices {
    Q_DECLARE_TR_FUNCTIONS(FormatChoices)

public:
    static std::vector<FormatChoice> all();
    static FormatChoice of(AudioFormat format);
    // The position of `format` in all().
    static int indexOf(AudioFormat format);
    static QStringList labels();
};

}  // namespace kelmora
