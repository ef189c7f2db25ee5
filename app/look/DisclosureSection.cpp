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
    header_.setAutoRaise(true);
    header_.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_.setFont(Typography::headline());
    header_.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_.setStyleSheet("QToolButton { border: none; padding: 0; text-align: left; }");
    column_.addWidget(&header_);

    content_.setContentsMargins(0, contentTop, 0, 0);
    content_.setSpacing(9);
    body_.setLayout(&content_);
    column_.addWidget(&body_);

    connect(&header_, &QToolButton::toggled, this, [this](bool expanded) {
        showState();
        emit expandedChanged(expanded);
    });
    showState();
}

void DisclosureSection::setExpanded(bool expanded) {
    header_.setChecked(expanded);
}

void DisclosureSection::showState() {
    header_.setArrowType(isExpanded() ? Qt::DownArrow : Qt::RightArrow);
    body_.setVisible(isExpanded());
}

}  // namespace kelmora
