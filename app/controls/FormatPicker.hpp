#pragma once

#include "app/look/SegmentedPicker.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"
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

    // Its parts: "formatPicker" and "formatDescription".

private:
    void refresh();

    BridgeModel& model_;
    Settings& settings_;
    QVBoxLayout column_;
    SegmentedPicker picker_;
    QLabel description_;
};

}  // namespace kelmora
