/*
 * Switches one row between a slider and a message. refresh decides which from the bridge and the
 * stored target, and runs after a change of either; moved takes the slider's value to the model.
 * Both directions meet in valueChanged, so refresh silences the slider while it writes the
 * bridge's value, or that value would go back out as a new command.
 */
#include "app/controls/VolumeRow.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"

#include <QSignalBlocker>

namespace kelmora {

namespace {

// In the panel a link, in the dashboard a button.
std::unique_ptr<QAbstractButton> rereadButton(VolumeRow::Variant variant) {
    if (variant == VolumeRow::Variant::panel) {
        return std::make_unique<FlatButton>(VolumeRow::tr("Read again"), FlatButton::Kind::link);
    }
    return std::make_unique<QPushButton>(VolumeRow::tr("Refresh"));
}

QString percent(int value) {
    // Only %1 is replaced and the last sign stays: 42 gives "42%".
    return VolumeRow::tr("%1%").arg(value);
}

}  // namespace

VolumeRow::VolumeRow(BridgeModel& model, Settings& settings, Variant variant, QWidget* parent)
    : QWidget(parent),
      model_(model),
      settings_(settings),
      variant_(variant),
      slider_(Qt::Horizontal),
      progress_(12),
      reread_(rereadButton(variant)) {
    const bool panel = variant_ == Variant::panel;
    slider_.setObjectName("volumeSlider");
    value_.setObjectName("volumeValue");
    message_.setObjectName("volumeMessage");
    progress_.setObjectName("volumeProgress");
    reread_->setObjectName("volumeReread");
    row_.setContentsMargins(0, 0, 0, 0);
    row_.setSpacing(Typography::scaled(panel ? 6 : 12));
    setLayout(&row_);
    setMinimumHeight(Typography::scaled(22));

    // The panel shows the symbol alone; the dashboard a label with it, 110 wide in all.
    icon_.setSymbol("volume", panel ? 12 : 14, panel ? QPalette::PlaceholderText : QPalette::WindowText);
    icon_.setFixedWidth(Typography::scaled(20));
    icon_.setAlignment(Qt::AlignCenter);
    AccessibleMarks::markDecoration(icon_);
    row_.addWidget(&icon_);
    caption_.setText(tr("Volume"));
    // The spacing between icon and caption counts towards the 110. With a scale of 1 the dashboard
    // has 20 for the icon, 12 of spacing and 78 for the caption.
    caption_.setFixedWidth(Typography::scaled(110 - 20) - row_.spacing());
    caption_.setVisible(!panel);
    row_.addWidget(&caption_);

    slider_.setRange(0, 100);
    slider_.setSingleStep(1);
    slider_.setPageStep(10);
    slider_.setAccessibleName(tr("Sonos volume"));
    row_.addWidget(&slider_, 1);
    value_.setFont(panel ? Typography::subheadline() : Typography::body());
    value_.setMinimumWidth(Typography::scaled(panel ? 42 : 38));
    value_.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row_.addWidget(&value_);

    message_.setFont(panel ? Typography::caption() : Typography::body());
    setSecondaryText(message_);
    message_.setWordWrap(true);
    message_.setTextFormat(Qt::PlainText);
    row_.addWidget(&message_, 1);
    row_.addWidget(&progress_);
    row_.addWidget(reread_.get());

    connect(&slider_, &QSlider::valueChanged, this, &VolumeRow::moved);
    // The target is read at the click, so a change since the row was built is respected.
    connect(reread_.get(), &QAbstractButton::clicked, this, [this] { model_.readVolume(settings_.trimmedTarget()); });
    connect(&model_, &BridgeModel::changed, this, &VolumeRow::refresh);
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey) refresh();
    });
    refresh();
}

void VolumeRow::refresh() {
    const auto& bridge = model_.bridge();
    const auto target = settings_.trimmedTarget();
    // A volume counts only for the address it belongs to. After a change of target the bridge may
    // still hold the previous room's volume, and showing that would let the slider start from a
    // wrong value.
    const bool slider = bridge.volumeTarget() == target && bridge.volume().has_value();
    slider_.setVisible(slider);
    value_.setVisible(slider);
    message_.setVisible(!slider);
    if (slider) {
        progress_.hide();
        reread_->hide();
        // While the handle is held, the user's position wins; a value from the bridge would pull
        // it away.
        if (!slider_.isSliderDown()) {
            const QSignalBlocker quiet(slider_);
            slider_.setValue(*bridge.volume());
        }
        // Taken from the slider and not from the bridge: during a drag the number then matches the
        // handle.
        value_.setText(percent(slider_.value()));
        return;
    }
    const bool loading = bridge.loadingVolume();
    const auto& error = bridge.volumeError();
    if (variant_ == Variant::panel) {
        message_.setText(error ? EngineText::volumeError(*error) : tr("Sonos volume"));
        progress_.setVisible(loading);
        reread_->setVisible(!loading && BridgeModel::isSpeakerAddress(target));
    } else {
        // Reading goes before the error here, while the panel keeps an error the bridge still
        // holds beside its progress indicator.
        message_.setText(loading ? tr("Reading …") : error ? EngineText::volumeError(*error) : tr("Not available"));
        progress_.hide();
        reread_->show();
        // The button keeps its place and is only disabled while reading; the panel hides it
        // instead.
        reread_->setEnabled(!loading);
    }
}

void VolumeRow::moved(int value) {
    // Shown at once, without waiting for the bridge to confirm the new volume.
    value_.setText(percent(value));
    model_.changeVolume(value, settings_.trimmedTarget());
}

}  // namespace kelmora
