#pragma once

#include "app/look/FlatButton.hpp"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// A titled section that the user opens and closes with a disclosure triangle. The owner adds
// its widgets to content(); they are shown only while the section is expanded. Starts closed.
// Main thread only.
class DisclosureSection : public QWidget {
    Q_OBJECT

public:
    // `contentTop`: the space between the title and the content.
    explicit DisclosureSection(const QString& title, int contentTop = 0, QWidget* parent = nullptr);

    bool isExpanded() const { return header_.isChecked(); }
    void setExpanded(bool expanded);

    QVBoxLayout& content() { return content_; }
    QWidget& body() { return body_; }

signals:
    void expandedChanged(bool expanded);

private:
    void showState();

    QVBoxLayout column_;
    FlatButton header_;
    QWidget body_;
    QVBoxLayout content_;
};

}  // namespace kelmora
