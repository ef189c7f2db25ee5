#pragma once

#include "app/integration/AutostartEntry.hpp"

#include <QCheckBox>

namespace kelmora {

// "Beim Anmelden starten": shows whether the autostart entry exists, also after a change made
// elsewhere. In the dashboard a click writes or removes the entry at once; in the assistant the
// choice waits for apply(), and until the user makes one the switch follows the entry. Main
// thread only.
class StartAtLoginSwitch final : public QCheckBox {
    Q_OBJECT

public:
    enum class Mode { immediate, onApply };

    explicit StartAtLoginSwitch(Mode mode, QWidget* parent = nullptr);

    // Stores the choice (onApply only).
    void apply();
    const AutostartEntry& entry() const { return entry_; }

private:
    void chosen(bool checked);
    void showEntry(bool enabled);

    Mode mode_;
    AutostartEntry entry_;
    bool touched_ = false;
};

}  // namespace kelmora
