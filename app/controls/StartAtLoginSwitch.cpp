/*
 * Keeps a check box and the autostart entry in step: clicks come in through chosen, changes of the
 * entry through showEntry.
 */
#include "app/controls/StartAtLoginSwitch.hpp"

#include <QSignalBlocker>

namespace kelmora {

StartAtLoginSwitch::StartAtLoginSwitch(Mode mode, QWidget* parent)
    : QCheckBox(tr("Start at login"), parent), mode_(mode) {
    setChecked(entry_.enabled());
    connect(this, &QCheckBox::clicked, this, &StartAtLoginSwitch::chosen);
    connect(&entry_, &AutostartEntry::changed, this, &StartAtLoginSwitch::showEntry);
}

void StartAtLoginSwitch::apply() {
    if (mode_ == Mode::onApply && touched_) entry_.setEnabled(isChecked());
}

void StartAtLoginSwitch::chosen(bool checked) {
    if (mode_ == Mode::onApply) {
        touched_ = true;
        return;
    }
    entry_.setEnabled(checked);
    showEntry(entry_.enabled());  // a failed write leaves the switch as the file is
}

void StartAtLoginSwitch::showEntry(bool enabled) {
    if (mode_ == Mode::onApply && touched_) return;
    // setChecked emits toggled, not clicked, so chosen would stay out of it anyway; the blocker
    // keeps toggled from listeners outside.
    const QSignalBlocker quiet(this);
    setChecked(enabled);
}

}  // namespace kelmora
