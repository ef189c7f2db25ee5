/*
 * Sets the sidebar beside a scrolling detail column and owns the editor and the alerts. The chosen
 * speaker is not stored here: selected looks up the settings' target in the library, and refresh,
 * run on changes of model, library and settings, shows the empty state or the speaker's parts.
 * Requests from sidebar and header lead to openEditor and askRemoval, whose results arrive later
 * in saved and remove. Those dialogs do not block, so both check the bridge again before they
 * change anything.
 */
#include "app/dashboard/DashboardView.hpp"

#include "app/look/Accent.hpp"
#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"
#include "app/state/SavedSpeakerListModel.hpp"

#include <QMetaObject>

namespace kelmora {

namespace {
constexpr int detailWidth = 760;
}

std::unique_ptr<QWidget> DashboardView::create(AppLifecycle::Views views) {
    return std::make_unique<DashboardView>(views.model, views.library, views.settings);
}

DashboardView::DashboardView(BridgeModel& model, SpeakerLibrary& library, Settings& settings)
    : model_(model),
      library_(library),
      settings_(settings),
      volumeReading_(model, settings),
      sidebar_(model, library, settings),
      header_(model, settings),
      playback_(tr("Playback")),
      volume_(model, settings, VolumeRow::Variant::dashboard),
      formatLabel_(tr("Stream format")),
      format_(model, settings, false),
      diagnosticsSection_(tr("Diagnostics")),
      diagnostics_(model, settings, DiagnosticsBody::Variant::dashboard),
      startAtLogin_(StartAtLoginSwitch::Mode::immediate),
      removal_(this),
      failure_(this) {
    tintWithAccent(*this);
    controls_.setContentsMargins(10, 10, 10, 10);
    controls_.setSpacing(15);
    controls_.addWidget(&volume_);
    divider_.setFrameShape(QFrame::HLine);
    divider_.setFrameShadow(QFrame::Sunken);
    controls_.addWidget(&divider_);
    formatRow_.setSpacing(12);
    formatRow_.addWidget(&formatLabel_);
    formatRow_.addWidget(&format_, 1);
    controls_.addLayout(&formatRow_);
    playback_.setLayout(&controls_);

    diagnosticsSection_.content().addWidget(&diagnostics_);
    diagnosticsColumn_.setContentsMargins(8, 8, 8, 8);
    diagnosticsColumn_.addWidget(&diagnosticsSection_);
    diagnosticsBox_.setLayout(&diagnosticsColumn_);

    column_.setContentsMargins(24, 24, 24, 24);
    column_.setSpacing(18);
    column_.addWidget(&empty_);
    column_.addWidget(&header_);
    column_.addWidget(&playback_);
    column_.addWidget(&diagnosticsBox_);
    column_.addStretch(1);
    column_.addWidget(&startAtLogin_);
    detail_.setLayout(&column_);
    detail_.setMaximumWidth(Typography::scaled(detailWidth));
    centring_.setContentsMargins(0, 0, 0, 0);
    // The column takes the width up to its maximum; what is left is shared by the two sides.
    centring_.addStretch(1);
    // With a scale of 1, an area 1000 wide gives the column its 760 and each side 120. In a
    // narrower one the factor of 1000 against 1 and 1 leaves the sides next to nothing.
    centring_.addWidget(&detail_, 1000);
    centring_.addStretch(1);
    detailArea_.setLayout(&centring_);
    detailScroll_.setWidget(&detailArea_);
    detailScroll_.setWidgetResizable(true);
    detailScroll_.setFrameShape(QFrame::NoFrame);

    split_.setChildrenCollapsible(false);
    split_.addWidget(&sidebar_);
    split_.addWidget(&detailScroll_);
    // When the window is resized, the detail takes the difference and the sidebar keeps its width.
    split_.setStretchFactor(0, 0);
    split_.setStretchFactor(1, 1);
    split_.setSizes({Typography::scaled(DashboardSidebar::idealWidth),
                     Typography::scaled(AppLifecycle::dashboardWidth - DashboardSidebar::idealWidth)});
    root_.setContentsMargins(0, 0, 0, 0);
    root_.addWidget(&split_);
    setLayout(&root_);

    sidebar_.setObjectName("sidebar");
    empty_.setObjectName("emptyState");
    header_.setObjectName("roomHeader");
    volume_.setObjectName("volume");
    format_.setObjectName("format");
    diagnosticsSection_.setObjectName("diagnostics");
    removal_.setObjectName("removalAlert");
    failure_.setObjectName("failureAlert");
    startAtLogin_.setObjectName("startAtLogin");
    removal_.setWindowModality(Qt::WindowModal);
    removal_.setWindowTitle(tr("Remove speaker?"));
    removal_.setText(tr("Remove speaker?"));
    removal_.setIcon(QMessageBox::Warning);
    confirmRemoval_ = removal_.addButton(tr("Remove"), QMessageBox::DestructiveRole);
    confirmRemoval_->setObjectName("confirmRemoval");
    auto* keep = removal_.addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Cancel is both default and escape button, so Return in a freshly opened alert and Escape
    // keep the speaker.
    removal_.setDefaultButton(keep);
    removal_.setEscapeButton(keep);
    failure_.setWindowModality(Qt::WindowModal);
    failure_.setWindowTitle(tr("Change failed"));
    failure_.setText(tr("Change failed"));
    failure_.setIcon(QMessageBox::Critical);
    auto* ok = failure_.addButton(tr("OK"), QMessageBox::RejectRole);
    failure_.setDefaultButton(ok);
    failure_.setEscapeButton(ok);

    // An empty optional opens the editor without a speaker to start from; sidebar and empty state
    // share this way in.
    auto newSpeaker = [this] { openEditor(std::nullopt); };
    connect(&sidebar_, &DashboardSidebar::addRequested, this, newSpeaker);
    connect(&empty_, &DashboardEmptyState::addRequested, this, newSpeaker);
    connect(&sidebar_, &DashboardSidebar::editRequested, this, &DashboardView::openEditor);
    connect(&sidebar_, &DashboardSidebar::removeRequested, this, &DashboardView::askRemoval);
    connect(&header_, &RoomHeader::editRequested, this, [this] {
        const auto& bridge = model_.bridge();
        if (bridge.active() || bridge.busy()) return;
        // The header's signal names no speaker, so the current one is looked up; if the target is
        // no longer in the library, nothing opens.
        if (const auto speaker = selected()) openEditor(*speaker);
    });
    connect(&removal_, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        // buttonClicked comes before finished, so removing_ still holds the speaker here. It is
        // emptied afterwards, whichever way the alert was closed.
        if (button == confirmRemoval_ && removing_) remove(*removing_);
    });
    connect(&removal_, &QMessageBox::finished, this, [this] { removing_.reset(); });
    connect(&model_, &BridgeModel::statusChanged, this, &DashboardView::statusShown);
    connect(&model_, &BridgeModel::changed, this, &DashboardView::refresh);
    connect(&library_, &SpeakerLibrary::speakersChanged, this, &DashboardView::refresh);
    connect(&settings_, &Settings::changed, this, &DashboardView::refresh);
    refresh();
}

// The sheet and the alerts go before the view they belong to.
DashboardView::~DashboardView() = default;

// Returns a copy, which stays valid when the library changes. If several speakers share the
// address, the first one counts.
std::optional<SavedSpeaker> DashboardView::selected() const {
    const auto target = settings_.trimmedTarget();
    for (const auto& speaker : library_.speakers())
        if (speaker.address == target) return speaker;
    return std::nullopt;
}

void DashboardView::openEditor(const std::optional<SavedSpeaker>& speaker) {
    // A sheet that is still there is destroyed by this assignment, but only after the new one has
    // been built.
    editor_ = std::make_unique<SpeakerEditor>(
        model_, library_, speaker, [this](const SavedSpeaker& stored) { saved(stored); }, *this);
    connect(editor_.get(), &QDialog::finished, this, [this, sheet = editor_.get()] {
        // Dismissed: the sheet goes once its own signal is over.
        QMetaObject::invokeMethod(
            this,
            [this, sheet] {
                // The pointer is compared and not followed: by the time this queued call runs,
                // openEditor may have put another sheet in place, and that one must stay.
                if (editor_.get() == sheet) editor_.reset();
            },
            Qt::QueuedConnection);
    });
    editor_->open();
}

void DashboardView::askRemoval(const SavedSpeaker& speaker) {
    // open returns at once, so the speaker is copied for the click that comes later; the reference
    // from the signal need not last that long.
    removing_ = speaker;
    removal_.setInformativeText(tr("%1 will be removed from your saved list.")
                                    .arg(SavedSpeakerListModel::displayName(speaker, model_.bridge())));
    removal_.open();
}

// A saved speaker becomes the selection, unless a stream holds the target.
void DashboardView::saved(const SavedSpeaker& speaker) {
    const auto& bridge = model_.bridge();
    // The speaker is in the library by now in any case; only the switch of the target is left out.
    if (bridge.active() || bridge.busy()) return;
    settings_.setTarget(speaker.address);
}

void DashboardView::remove(const SavedSpeaker& speaker) {
    const auto& bridge = model_.bridge();
    // A stream may have started while the alert was open. The request is then dropped and the
    // speaker stays in the list.
    if (bridge.active() || bridge.busy()) return;
    try {
        library_.remove(speaker);
    } catch (...) {
        // Whatever was thrown ends here as a text, since an exception must not travel out of a
        // slot through Qt. Returning early also leaves the target as it was.
        failure_.setInformativeText(EngineText::failure(Failure::of(std::current_exception())));
        failure_.open();
        return;
    }
    // speaker refers to the copy in removing_, so it can still be read after the library has
    // dropped its entry. With A, B and C saved and B as the target, removing B makes A the target;
    // removing C leaves B.
    if (speaker.address == settings_.trimmedTarget()) {
        const auto& rest = library_.speakers();
        settings_.setTarget(rest.empty() ? std::string() : rest.front().address);
    }
}

void DashboardView::statusShown(const BridgeStatus& status) {
    // Only opens the section: a later status does not fold it up again under the user's eyes.
    if (DiagnosticsBody::opensByItself(status, DiagnosticsBody::Variant::dashboard)) {
        diagnosticsSection_.setExpanded(true);
    }
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Paired with the call in hideEvent; without that one, volumeReading_ would go on treating a
    // hidden view as shown.
    volumeReading_.setShown(true);
}

void DashboardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    volumeReading_.setShown(false);
}

void DashboardView::refresh() {
    const auto speaker = selected();
    // The empty state and the speaker's parts exclude each other; the login switch below them
    // stays in both cases.
    empty_.setVisible(!speaker);
    header_.setVisible(speaker.has_value());
    playback_.setVisible(speaker.has_value());
    diagnosticsBox_.setVisible(speaker.has_value());
    if (speaker) {
        // Set anew on each refresh, because the display name depends on the bridge as well as on
        // the saved speaker.
        header_.showSpeaker(SavedSpeakerListModel::displayName(*speaker, model_.bridge()),
                            QString::fromStdString(speaker->address));
    }
}

}  // namespace kelmora
