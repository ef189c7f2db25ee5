#pragma once

#include "app/look/Card.hpp"
#include "app/look/SymbolLabel.hpp"

#include <QLabel>
#include <QString>
#include <QVBoxLayout>

namespace kelmora {

// The outcome of a check in the assistant: a green check mark or an orange exclamation mark,
// a title and a line of detail, on a faint rounded box. Main thread only.
class ResultBox final : public Card {
    Q_OBJECT

public:
    struct Message {
        QString title;
        QString detail;
        bool success = false;
    };

    ResultBox();

    // Shows `message`.
    void showMessage(const Message& message);
    const Message& message() const { return message_; }

private:
    Message message_;
    SymbolLabel icon_;
    QVBoxLayout text_;
    QLabel title_;
    QLabel detail_;
};

}  // namespace kelmora
