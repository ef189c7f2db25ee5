/*
 * Shows the bridge's diagnostics report as selectable text, with buttons to probe the connection
 * and to copy the report. Signals of the model and the settings, show events and copying all end
 * in refresh(), which compares a freshly built report with the last one and rewrites the label
 * only when needed. The stale flag carries a pending text over the time in which the body is
 * hidden.
 */
#include "app/controls/DiagnosticsBody.hpp"

#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"
#include "session/PortText.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace kelmora {

DiagnosticsBody::DiagnosticsBody(BridgeModel& model, Settings& settings, Variant variant, QWidget* parent)
    : QWidget(parent),
      model_(model),
      settings_(settings),
      variant_(variant),
      probe_(tr("Check Sonos")),
      copy_(tr("Copy")) {
    const bool panel = variant_ == Variant::panel;
    report_.setObjectName("diagnosticsReport");
    probe_.setObjectName("probe");
    copy_.setObjectName("copy");
    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(9);
    setLayout(&column_);

    report_.setFont(panel ? Typography::monospacedCaption() : Typography::monospaced(12));
    // Plain text keeps QLabel from reading anything in the report as markup.
    report_.setTextFormat(Qt::PlainText);
    report_.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    report_.setWordWrap(true);
    report_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    report_.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const int padding = panel ? 6 : 10;
    report_.setContentsMargins(0, padding, 0, padding);
    column_.addWidget(&report_);

    buttons_.setSpacing(8);
    buttons_.addWidget(&probe_);
    buttons_.addWidget(&copy_);
    buttons_.addStretch(1);
    column_.addLayout(&buttons_);

    connect(&probe_, &QPushButton::clicked, this,
            [this] { model_.probe(settings_.trimmedTarget(), settings_.trimmedSource()); });
    connect(&copy_, &QPushButton::clicked, this, &DiagnosticsBody::copyReport);
    connect(&model_, &BridgeModel::changed, this, &DiagnosticsBody::refresh);
    // The target decides whether the panel can probe, and the port whether an invalid-port note is
    // kept.
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey || key == Settings::portKey) refresh();
    });
    refresh();
}

bool DiagnosticsBody::opensByItself(const BridgeStatus& status, Variant variant) {
    using Phase = BridgeStatus::Phase;
    switch (status.phase) {
        case Phase::startFailed:
        case Phase::portInUse:
        case Phase::stopPending:
            return true;
        case Phase::encoderFailed:
            return variant == Variant::panel;
        default:
            return false;
    }
}

// The controller's report, but without the note of an unusable port once the stored one is
// usable again: that note would otherwise stay until the next start.
DiagnosticsReport DiagnosticsBody::current() const {
    auto report = model_.bridge().diagnostics();
    if (streamPort(settings_.trimmedPort())) {
        // Notes without a failure, and those with another kind of failure, stay.
        std::erase_if(report.notes, [](const ReportNote& note) {
            return note.failure && note.failure->kind == ErrorKind::invalidPort;
        });
    }
    return report;
}

// The report changes once a second while streaming; a closed section is not laid out for it.
void DiagnosticsBody::refresh() {
    const auto& bridge = model_.bridge();
    // A new report also takes back the "Copied" label, as the clipboard no longer matches it.
    if (auto report = current(); report != shownReport_) {
        shownReport_ = std::move(report);
        copied_ = false;
        reportStale_ = true;
    }
    // The flag starts out true, so the first visible refresh writes the text even if the report
    // equals the default one. While hidden it stays set, and showEvent() catches up once.
    if (reportStale_ && isVisible()) {
        reportStale_ = false;
        report_.setText(EngineText::report(shownReport_));
    }
    // The panel asks canStart() with the stored target; the dashboard only needs an idle bridge.
    probe_.setEnabled(variant_ == Variant::panel ? model_.canStart(settings_.trimmedTarget())
                                                 : !bridge.active() && !bridge.busy());
    copy_.setText(copied_ ? tr("Copied") : tr("Copy"));
}

void DiagnosticsBody::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void DiagnosticsBody::copyReport() {
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(EngineText::report(current()));
    // Set before refresh(), which turns it into the label or clears it if the report has changed
    // since the last refresh.
    if (variant_ == Variant::panel) copied_ = true;
    refresh();
}

}  // namespace kelmora
