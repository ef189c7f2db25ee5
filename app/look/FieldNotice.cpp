/*
 * Lays a warning sign beside a wrapping caption, and say() shows or hides the whole row with its
 * text.
 */
#include "app/look/FieldNotice.hpp"

#include "app/look/AccessibleMarks.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"

namespace kelmora {

FieldNotice::FieldNotice() {
    text_.setObjectName("noticeText");
    sign_.setSymbol("alert-circle-filled", 12, warningColour());
    sign_.setAlignment(Qt::AlignTop);
    // The sentence beside it carries the message, so a screen reader can skip the sign.
    AccessibleMarks::markDecoration(sign_);
    text_.setFont(Typography::caption());
    text_.setWordWrap(true);
    // Keeps characters such as "<" in a message literal instead of letting them be read as markup.
    text_.setTextFormat(Qt::PlainText);
    setSecondaryText(text_);
    row_.setContentsMargins(0, 0, 0, 0);
    row_.setSpacing(Typography::scaled(5));
    row_.addWidget(&sign_, 0, Qt::AlignTop);
    row_.addWidget(&text_, 1);
    setLayout(&row_);
    hide();
}

void FieldNotice::say(const QString& text) {
    text_.setText(text);
    setAccessibleName(text);
    setVisible(!text.isEmpty());
}

}  // namespace kelmora
