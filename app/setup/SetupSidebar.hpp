#pragma once

#include "app/look/Card.hpp"
#include "app/setup/SetupStep.hpp"
#include "app/setup/SetupStepRow.hpp"

#include <QLabel>

namespace kelmora {

// The assistant's sidebar on its dark gradient: the application's icon and name, and the three
// steps with the current one highlighted. Main thread only.
class SetupSidebar final : public Card {
    Q_OBJECT

public:
    static constexpr int width = 216;

    SetupSidebar();

    void showStep(SetupStep current);
    const SetupStepRow& row(SetupStep step) const;

private:
    QLabel icon_;
    QLabel title_;
    SetupStepRow welcome_;
    SetupStepRow speaker_;
    SetupStepRow audio_;
};

}  // namespace kelmora
