/*
 * Stacks a large title over a secondary detail text, both fixed at construction, with no margins
 * of its own so that the step around it sets the spacing.
 */
#include "app/setup/StepIntroduction.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

namespace kelmora {

StepIntroduction::StepIntroduction(const QString& title, const QString& detail) : title_(title), detail_(detail) {
    title_.setObjectName("stepTitle");
    detail_.setObjectName("stepDetail");
    title_.setFont(Typography::system(30, QFont::DemiBold));
    // Both texts wrap, so a longer translation grows in height instead of widening the step.
    title_.setWordWrap(true);
    AccessibleMarks::markHeading(title_);
    detail_.setFont(Typography::body());
    detail_.setWordWrap(true);
    setSecondaryText(detail_);
    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(8);
    column_.addWidget(&title_);
    column_.addWidget(&detail_);
    setLayout(&column_);
}

}  // namespace kelmora
