#pragma once

#include "app/look/ProminentButton.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"

#include <QColor>

namespace kelmora {

// "Stream starten" / "Stream stoppen": starts a stream with the stored settings, or stops the
// running one. Disabled while the controller is busy; in the panel also while nothing runs
// and the stored target is not a valid address. Main thread only.
class StreamButton : public ProminentButton {
    Q_OBJECT

public:
    enum class Variant { panel, dashboard };

    // The tint of the dashboard's button.
    static QColor dashboardTint() { return QColor::fromRgbF(0.36f, 0.48f, 1.0f); }

    StreamButton(BridgeModel& model, Settings& settings, Variant variant = Variant::panel, QColor tint = {},
                 QWidget* parent = nullptr);

private:
    void refresh();
    void toggle();

    BridgeModel& model_;
    Settings& settings_;
    Variant variant_;
};

}  // namespace kelmora
