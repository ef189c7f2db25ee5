#pragma once

#include <QStyledItemDelegate>

namespace kelmora {

// Draws a saved speaker's row in the dashboard's sidebar: the speaker symbol, the display name
// in headline type over the address in monospaced caption type. Main thread only.
class SpeakerRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kelmora
