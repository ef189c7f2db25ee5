#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// The beginning of every assistant step: a large title, marked as a heading, over a line of
// detail. Main thread only.
class StepIntroduction final : public QWidget {
    Q_OBJECT

public:
    StepIntroduction(const QString& title, const QString& detail);

    const QLabel& title() const { return title_; }
    const QLabel& detail() const { return detail_; }

private:
    QVBoxLayout column_;
    QLabel title_;
    QLabel detail_;
};

}  // namespace kelmora
