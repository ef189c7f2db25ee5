#pragma once

#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"

#include <QObject>
#include <QString>

namespace kelmora {

// The volume read a view keeps going while it is shown: one read when it appears, and a new
// one (cancelling the previous) whenever the trimmed target or the stream's activity changes.
// Main thread only.
class VolumeReading : public QObject {
    Q_OBJECT

public:
    VolumeReading(BridgeModel& model, Settings& settings);

    // The view appeared (reads now) or disappeared.
    void setShown(bool shown);

    // "<trimmed target>-true" while a stream runs, "…-false" otherwise.
    QString key() const;

private:
    void check();

    BridgeModel& model_;
    Settings& settings_;
    bool shown_ = false;
    QString readKey_;
};

}  // namespace kelmora
