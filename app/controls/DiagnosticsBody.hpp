#pragma once

#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

namespace kelmora {

// The diagnostics report with its two buttons: "Sonos prüfen" runs the connection probe for the
// stored target (disabled while a stream runs or the controller is busy, and in the panel also
// without a valid target); "Kopieren" puts the report on the clipboard as plain text, and in the
// panel reads "Kopiert" afterwards until the report changes. Main thread only.
class DiagnosticsBody : public QWidget {
    Q_OBJECT

public:
    enum class Variant { panel, dashboard };

    DiagnosticsBody(BridgeModel& model, Settings& settings, Variant variant = Variant::panel,
                    QWidget* parent = nullptr);

    // Whether `status`, once shown, opens the diagnostics section by itself: a failed start, a
    // port in use, a pending stop, and in the panel also a failed encoder.
    static bool opensByItself(const BridgeStatus& status, Variant variant);

    // Its parts: "diagnosticsReport" (up to date while the body is visible), "probe" and "copy".

protected:
    void showEvent(QShowEvent* event) override;

private:
    DiagnosticsReport current() const;
    void refresh();
    void copyReport();

    BridgeModel& model_;
    Settings& settings_;
    Variant variant_;
    QVBoxLayout column_;
    QLabel report_;
    QHBoxLayout buttons_;
    QPushButton probe_;
    QPushButton copy_;
    DiagnosticsReport shownReport_;
    bool reportStale_ = true;
    bool copied_ = false;
};

}  // namespace kelmora
