/*
 * Builds a row of a spinning indicator and a text, with a stretch at the end that keeps both at
 * the leading edge.
 */
#include "app/look/CheckingRow.hpp"

#include "app/look/Typography.hpp"

namespace kelmora {

CheckingRow::CheckingRow(const QString& text) : progress_(12), text_(text) {
    text_.setObjectName("checkingText");
    text_.setFont(Typography::body());
    row_.setContentsMargins(0, 0, 0, 0);
    row_.setSpacing(7);
    row_.addWidget(&progress_, 0, Qt::AlignVCenter);
    row_.addWidget(&text_, 0, Qt::AlignVCenter);
    row_.addStretch(1);
    setLayout(&row_);
}

}  // namespace kelmora
