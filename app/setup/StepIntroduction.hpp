#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// The beginning of every assistant step: a large title, marked as a heading, over a line of
// detail ("stepTitle" and "stepDetail"). Main thread only.
class StepIntroduction final : public QWidget {
    Q_OBJECT

public:
    StepIntroduction(const QString& title, const QString& detail);

private:
    QVBoxLayout column_;
    QLabel title_;
    QLabel detail_;
};

}  // namespace kelmora
