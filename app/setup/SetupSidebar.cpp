/*
 * Builds a fixed-width column with the icon, the name and one row for each setup step on a
 * gradient card. It keeps no current step of its own: showStep() hands the step to the rows, and
 * each works out its own look from it.
 */
#include "app/setup/SetupSidebar.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

namespace kelmora {

namespace {

Card::Style sidebarStyle() {
    auto style = Card::gradientStyle(QColor::fromRgbF(0.075f, 0.09f, 0.27f), QColor::fromRgbF(0.19f, 0.24f, 0.61f), 0,
                                     QMargins(21, 47, 21, 24), 0, QBoxLayout::TopToBottom);
    return style;
}

}  // namespace

SetupSidebar::SetupSidebar()
    : Card(sidebarStyle()),
      title_("Kelmora"),
      welcome_(SetupStep::welcome, "sparkle", tr("Welcome")),
      speaker_(SetupStep::speaker, "speaker", tr("Sonos output")),
      audio_(SetupStep::audio, "waveform", tr("System audio")) {
    setFixedWidth(Typography::scaled(width));
    const int iconSize = Typography::scaled(76);
    // The pixmap is requested for the screen's pixel ratio: a 76 pixel icon at ratio 2 may have
    // 152 pixels a side and still fills a 76 pixel label.
    icon_.setPixmap(Icons::application().pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    icon_.setFixedSize(iconSize, iconSize);
    AccessibleMarks::markDecoration(icon_);
    title_.setFont(Typography::system(24, QFont::DemiBold));
    setTextColour(title_, Qt::white);
    AccessibleMarks::markDecoration(title_);

    auto& column = content();
    column.addWidget(&icon_);
    column.addSpacing(10);
    column.addWidget(&title_);
    column.addSpacing(27);
    column.addWidget(&welcome_);
    column.addSpacing(2);
    column.addWidget(&speaker_);
    column.addSpacing(2);
    column.addWidget(&audio_);
    column.addStretch(1);
}

void SetupSidebar::showStep(SetupStep current) {
    // Each row is told, since one move changes several: from speaker to audio, the speaker row
    // becomes done and the audio row current.
    welcome_.showFor(current);
    speaker_.showFor(current);
    audio_.showFor(current);
}

const SetupStepRow& SetupSidebar::row(SetupStep step) const {
    switch (step) {
        case SetupStep::welcome:
            return welcome_;
        case SetupStep::speaker:
            return speaker_;
        case SetupStep::audio:
            // Audio leaves the switch for the return below it, so every path returns a row. A step
            // added to the enum needs its own case, or it would get the audio row.
            break;
    }
    return audio_;
}

}  // namespace kelmora
