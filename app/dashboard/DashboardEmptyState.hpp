#pragma once

#include "app/look/ProminentButton.hpp"
#include "app/look/SymbolLabel.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace kelmora {

// What the dashboard shows while no saved speaker is the target: an invitation to add one.
// Main thread only.
class DashboardEmptyState final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 395;

    DashboardEmptyState();

    // Its button: "addFirstSpeaker".

signals:
    void addRequested();

private:
    QVBoxLayout column_;
    SymbolLabel icon_;
    QLabel title_;
    QLabel description_;
    ProminentButton add_;
};

}  // namespace kelmora
