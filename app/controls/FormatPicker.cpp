/*
 * Ties a segmented picker to the stored audio format, with labels, order and hints taken from
 * FormatChoices. A click writes to the settings alone, and the widgets follow when the settings
 * report the change, so the stored value decides what is shown.
 */
#include "app/controls/FormatPicker.hpp"

#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"
#include "app/state/FormatChoices.hpp"

namespace kelmora {

FormatPicker::FormatPicker(BridgeModel& model, Settings& settings, bool showsDescription, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings), picker_(tr("Stream format")) {
    picker_.setObjectName("formatPicker");
    description_.setObjectName("formatDescription");
    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(9);
    column_.addWidget(&picker_);
    column_.addWidget(&description_);
    setLayout(&column_);

    picker_.setSegments(FormatChoices::labels());

    description_.setVisible(showsDescription);
    description_.setFont(Typography::caption());
    setSecondaryText(description_);

    connect(&picker_, &SegmentedPicker::activated, this, [this](int index) {
        // The labels come from FormatChoices as well, so a segment's index is expected to match
        // its position in all().
        settings_.setAudioFormat(FormatChoices::all().at(static_cast<std::size_t>(index)).format);
    });
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::audioFormatKey) refresh();
    });
    connect(&model_, &BridgeModel::changed, this, &FormatPicker::refresh);
    refresh();
}

void FormatPicker::refresh() {
    const auto format = settings_.audioFormat();
    picker_.setCurrentIndex(FormatChoices::indexOf(format));
    description_.setText(FormatChoices::of(format).hint);
    const auto& bridge = model_.bridge();
    // Model changes call refresh() for this line: the format cannot be switched here while the
    // bridge is active or busy.
    picker_.setEnabled(!bridge.active() && !bridge.busy());
}

}  // namespace kelmora
