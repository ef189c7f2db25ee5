#pragma once

#include "app/setup/FeatureRow.hpp"
#include "app/setup/StepIntroduction.hpp"

#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// The assistant's first step: a greeting and what the application does. Main thread only.
class WelcomeStep final : public QWidget {
    Q_OBJECT

public:
    WelcomeStep();

private:
    QVBoxLayout column_;
    StepIntroduction introduction_;
    QVBoxLayout features_;
    FeatureRow choose_;
    FeatureRow test_;
    FeatureRow start_;
};

}  // namespace kelmora
