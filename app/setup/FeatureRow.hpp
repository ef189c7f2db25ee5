#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// One thing the application does, on the welcome step: a symbol on a tinted tile next to a
// title and a line of detail. Main thread only.
class FeatureRow final : public QWidget {
    Q_OBJECT

public:
    FeatureRow(const char* symbol, const QString& title, const QString& detail);

    const QLabel& title() const { return title_; }
    const QLabel& detail() const { return detail_; }

private:
    class Tile final : public QWidget {
    public:
        explicit Tile(const char* symbol);

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        const char* symbol_;
    };

    QHBoxLayout row_;
    Tile tile_;
    QVBoxLayout text_;
    QLabel title_;
    QLabel detail_;
};

}  // namespace kelmora
