/*
 * Builds a centred column of symbol, title, explanation and button, and passes the button's click
 * on as addRequested. It holds no speaker data and opens nothing itself; what adding means is up
 * to whoever is connected.
 */
#include "app/dashboard/DashboardEmptyState.hpp"

#include "app/look/Accent.hpp"
#include "app/look/AccessibleMarks.hpp"
#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

namespace kelmora {

DashboardEmptyState::DashboardEmptyState()
    : title_(tr("Choose a Sonos output")),
      description_(tr("Save the IP address of a speaker or choose an output in the sidebar.")),
      add_(accentColor()) {
    setMinimumHeight(Typography::scaled(minimumHeight));
    add_.setObjectName("addFirstSpeaker");
    icon_.setSymbol("speaker-pair", 44, QPalette::PlaceholderText);
    icon_.setAlignment(Qt::AlignCenter);
    AccessibleMarks::markDecoration(icon_);
    title_.setFont(Typography::system(17, QFont::Bold));
    title_.setAlignment(Qt::AlignCenter);
    AccessibleMarks::markHeading(title_);
    description_.setWordWrap(true);
    description_.setAlignment(Qt::AlignCenter);
    setSecondaryText(description_);
    add_.setText(tr("Add speaker"));
    add_.setAccessibleName(add_.text());
    // Keeps the button at its size hint, so that extra room in the column does not stretch it.
    add_.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    column_.setSpacing(10);
    // The equal stretch at the end balances this one and holds the group in the vertical middle.
    column_.addStretch(1);
    column_.addWidget(&icon_);
    column_.addWidget(&title_);
    column_.addWidget(&description_);
    column_.addSpacing(6);
    column_.addWidget(&add_, 0, Qt::AlignHCenter);
    column_.addStretch(1);
    setLayout(&column_);

    // Signal to signal; the checked argument of clicked is dropped, as addRequested takes none.
    connect(&add_, &QAbstractButton::clicked, this, &DashboardEmptyState::addRequested);
}

}  // namespace kelmora
