#pragma once

#include "app/setup/SetupStep.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kelmora {

// One step in the assistant's sidebar: its symbol (a check mark once it lies behind) and its
// title; the current step is bright and semibold on a rounded highlight, and selected for a
// screen reader. Main thread only.
class SetupStepRow final : public QWidget {
    Q_OBJECT

public:
    SetupStepRow(SetupStep step, const char* symbol, const QString& title);

    // Shows the row as it looks while `current` is the assistant's step.
    void showFor(SetupStep current);

    bool isCurrent() const { return current_; }
    bool isDone() const { return done_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SetupStep step_;
    const char* symbol_;
    bool current_ = false;
    bool done_ = false;
    QHBoxLayout row_;
    QLabel icon_;
    QLabel title_;
};

}  // namespace kelmora
