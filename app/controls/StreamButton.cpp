/*
 * Shows start or stop, worked out afresh in refresh from the bridge and the stored target. toggle
 * asks the bridge again at the click, so it acts on what runs then and not on the label.
 */
#include "app/controls/StreamButton.hpp"

#include "app/look/Accent.hpp"

namespace kelmora {

// A valid tint wins, otherwise the variant decides; the default argument is an invalid QColor and
// so means the variant's own colour.
StreamButton::StreamButton(BridgeModel& model, Settings& settings, Variant variant, QColor tint, QWidget* parent)
    : ProminentButton(tint.isValid()              ? tint
                      : variant == Variant::panel ? accentColor()
                                                  : dashboardTint(),
                      parent),
      model_(model),
      settings_(settings),
      variant_(variant) {
    connect(this, &QAbstractButton::clicked, this, &StreamButton::toggle);
    connect(&model_, &BridgeModel::changed, this, &StreamButton::refresh);
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey) refresh();
    });
    refresh();
}

void StreamButton::refresh() {
    const auto& bridge = model_.bridge();
    const bool active = bridge.active();
    setText(active ? tr("Stop stream") : tr("Start stream"));
    setAccessibleName(text());
    setSymbol(active ? "stop-filled" : "play-filled");
    // The dashboard's button stands beside a saved speaker, whose address is always usable.
    const bool startable = variant_ == Variant::dashboard || model_.canStart(settings_.trimmedTarget());
    // A running stream can be stopped even if the stored target has become unusable meanwhile.
    setEnabled(!bridge.busy() && (active || startable));
}

void StreamButton::toggle() {
    if (model_.bridge().active()) {
        model_.stop();
    } else {
        model_.start(settings_.startRequest());
    }
}

}  // namespace kelmora
