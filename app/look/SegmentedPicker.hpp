#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace kelmora {

// A row of segments of which at most one is chosen, painted as one rounded control; the
// chosen segment is filled with the palette's highlight colour. Each segment is a button of
// its own (so keyboard and accessibility see it). Main thread only.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QString& accessibleName, QWidget* parent = nullptr);
    ~SegmentedPicker() override;

    void setSegments(const QStringList& labels);
    int count() const { return static_cast<int>(segments_.size()); }
    QAbstractButton& segment(int index) const;

    // -1: none chosen. Setting it does not emit activated().
    int currentIndex() const;
    void setCurrentIndex(int index);

signals:
    // The user chose the segment `index`.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Segment;

    QHBoxLayout row_;
    QButtonGroup group_;
    std::vector<std::unique_ptr<Segment>> segments_;
};

}  // namespace kelmora
