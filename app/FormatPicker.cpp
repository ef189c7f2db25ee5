/*
 * Ties a segmented picker to the stored audio format. A choice is only written to the settings;
 * their change signal then leads to refresh(), which sets the segment and the describing line from
 * the stored value. Changes of the model also lead there, because the picker is locked while the
 * bridge is active or busy.
 */
#include "app/FormatPicker.hpp"

#include "app/EngineText.hpp"
#include "app/Typography.hpp"

#include <array>

namespace kelmora {

namespace {
// The labels and the index lookups both follow this order, so a new format must be added here and
// in description().
constexpr std::array formats{AudioFormat::wav, AudioFormat::flac, AudioFormat::mp3};
}

FormatPicker::FormatPicker(BridgeModel& model, Settings& settings, bool showsDescription, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings), picker_("Streamformat") {
    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(9);
    column_.addWidget(&picker_);
    column_.addWidget(&description_);
    setLayout(&column_);

    QStringList labels;
    for (const auto format : formats)
        labels.append(EngineText::formatLabel(format));
    picker_.setSegments(labels);

    description_.setVisible(showsDescription);
    description_.setFont(Typography::caption());
    auto palette = description_.palette();
    palette.setColor(QPalette::WindowText, Typography::secondary(palette));
    description_.setPalette(palette);

    connect(&picker_, &SegmentedPicker::activated, this,
            [this](int index) { settings_.setAudioFormat(formats.at(static_cast<std::size_t>(index))); });
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::audioFormatKey) refresh();
    });
    connect(&model_, &BridgeModel::changed, this, &FormatPicker::refresh);
    refresh();
}

QString FormatPicker::description(AudioFormat format) {
    switch (format.value()) {
        case AudioFormat::wav:
            return "PCM · 16 Bit · geringe Verzögerung";
        case AudioFormat::flac:
            return "Verlustfrei · 24 Bit · experimentell";
        case AudioFormat::mp3:
            return "160 kbit/s · kompatibler Radiomodus";
    }
    return {};
}

void FormatPicker::refresh() {
    const auto format = settings_.audioFormat();
    // Stored mp3 selects segment 2; a format missing from the list would leave the selection
    // alone.
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (AudioFormat(formats[i]) == format) picker_.setCurrentIndex(static_cast<int>(i));
    description_.setText(description(format));
    const auto& bridge = model_.bridge();
    picker_.setEnabled(!bridge.active() && !bridge.busy());
}

}  // namespace kelmora
