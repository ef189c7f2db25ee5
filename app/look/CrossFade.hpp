#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

namespace kelmora {

// Lays a picture of what its parent showed before a change over the new content and fades it
// out, easing in and out. Clicks go through to the new content at once. Main thread only.
class CrossFade final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds duration{160};

    explicit CrossFade(QWidget& parent);

    // Call just before the parent changes its content.
    void start();
    bool running() const { return animation_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap before_;
    QVariantAnimation animation_;
};

}  // namespace kelmora
