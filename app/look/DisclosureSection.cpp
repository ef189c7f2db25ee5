/*
 * Stacks a checkable header button on a body whose visibility follows the button's checked state,
 * the one record of whether the section is open. A click and setExpanded() both arrive through the
 * toggled signal, which updates the view before expandedChanged goes out.
 */
#include "app/look/DisclosureSection.hpp"

#include "app/look/Typography.hpp"

namespace kelmora {

DisclosureSection::DisclosureSection(const QString& title, int contentTop, QWidget* parent) : QWidget(parent) {
    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(0);
    setLayout(&column_);

    header_.setText(title);
    header_.setAccessibleName(title);
    header_.setCheckable(true);
    header_.setFont(Typography::headline());
    header_.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column_.addWidget(&header_);

    content_.setContentsMargins(0, contentTop, 0, 0);
    content_.setSpacing(9);
    body_.setLayout(&content_);
    column_.addWidget(&body_);

    connect(&header_, &QAbstractButton::toggled, this, [this](bool expanded) {
        showState();
        emit expandedChanged(expanded);
    });
    showState();
}

void DisclosureSection::setExpanded(bool expanded) {
    // toggled fires only on a real change, so setting the present state again emits nothing.
    header_.setChecked(expanded);
}

void DisclosureSection::showState() {
    header_.setDisclosure(isExpanded());
    body_.setVisible(isExpanded());
}

}  // namespace kelmora
