#pragma once

#include "app/BridgeModel.hpp"
#include "app/SegmentedPicker.hpp"
#include "app/Settings.hpp"
#include "protocol/AudioFormat.hpp"

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// The stream format: a segmented picker "WAV direkt" / "FLAC 24 Bit" / "MP3-Radio" bound to the
// stored "audioFormat", disabled while a stream runs or the controller is busy, and (where
// shown) a line that describes the stored format. Main thread only.
class FormatPicker : public QWidget {
    Q_OBJECT

public:
    FormatPicker(BridgeModel& model, Settings& settings, bool showsDescription = true, QWidget* parent = nullptr);

    // The line under the picker for a format.
    static QString description(AudioFormat format);

    SegmentedPicker& picker() { return picker_; }
    const QLabel& descriptionLabel() const { return description_; }

private:
    void refresh();

    BridgeModel& model_;
    Settings& settings_;
    QVBoxLayout column_;
    SegmentedPicker picker_;
    QLabel description_;
};

}  // namespace kelmora
