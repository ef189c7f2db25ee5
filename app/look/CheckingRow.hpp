#pragma once

#include "app/look/BusyIndicator.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kelmora {

// A check at work: a small progress indicator and what is being done. Main thread only.
class CheckingRow final : public QWidget {
    Q_OBJECT

public:
    explicit CheckingRow(const QString& text);

    // Its text: "checkingText".

private:
    QHBoxLayout row_;
    BusyIndicator progress_;
    QLabel text_;
};

}  // namespace kelmora
