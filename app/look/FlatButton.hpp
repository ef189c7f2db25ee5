#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QString>

#include <optional>
#include <string_view>

namespace kelmora {

// A button drawn as its text alone, without a frame: a disclosure header, a row action, or, in
// the link kind, a text link (the palette's link colour, underlined, a pointing hand). An
// optional symbol or disclosure triangle leads the text, in its colour; where the width is short,
// the text of a header or a row action ends in "…" (a link keeps its whole text). Every colour is read from the palette
// when painting, so the button follows the desktop's colour scheme. Main thread only.
class FlatButton final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { plain, link };

    explicit FlatButton(const QString& text = {}, Kind kind = Kind::plain, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    // A symbol before the text; empty for none.
    void setSymbol(std::string_view name);
    // A disclosure triangle before the text, pointing down while `expanded`.
    void setDisclosure(bool expanded);
    // Space around the content, inside the button (and its hover shade).
    void setPadding(const QMargins& padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int leadWidth() const;
    QColor ink() const;

    Kind kind_;
    QString symbol_;
    std::optional<bool> disclosure_;
    QMargins padding_;
    bool hovered_ = false;
};

}  // namespace kelmora
