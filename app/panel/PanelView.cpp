/*
 * Builds the panel from a header, a scrolling middle with cards and a footer, and keeps it in step
 * with the model, the speaker library and the settings. Input goes one way round: a control writes
 * to the settings, whose change signal leads to refreshFields() for the controls and refresh() for
 * names, locks and the output menu. fitMiddle() sets the height of the middle from its content and
 * the height limit; it runs at construction, on showing, on a new limit and after layout requests
 * of the content.
 */
#include "app/panel/PanelView.hpp"

#include "app/look/Accent.hpp"
#include "app/look/AccessibleMarks.hpp"
#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"
#include "session/PortText.hpp"

#include <QEvent>
#include <QMetaObject>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace kelmora {

namespace {

// The position in this array is the segment index of the buffer picker. The labels, the click
// handler and refreshFields() all convert through it, so a choice is added or moved here alone.
constexpr std::array bufferChoices{50, 100, 200, 400};

}  // namespace

// The model, the library and the settings are used by reference and have to outlive the panel.
PanelView::PanelView(BridgeModel& model, SpeakerLibrary& library, Settings& settings, Actions actions, QWidget* parent)
    : QWidget(parent),
      model_(model),
      library_(library),
      settings_(settings),
      actions_(std::move(actions)),
      header_(Card::gradientStyle(QColor::fromRgbF(0.064f, 0.081f, 0.22f), QColor::fromRgbF(0.2f, 0.24f, 0.62f), 16,
                                  QMargins(11, 12, 11, 12), 9)),
      status_(model),
      volume_(model, settings, VolumeRow::Variant::panel),
      format_(model, settings),
      advanced_(tr("Settings"), 8),
      buffer_(tr("Computer buffer")),
      diagnostics_(tr("Diagnostics")),
      diagnosticsBody_(model, settings, DiagnosticsBody::Variant::panel),
      stream_(model, settings, StreamButton::Variant::panel),
      volumeReading_(model, settings) {
    tintWithAccent(*this);
    setFixedWidth(panelWidth());
    nameParts();

    outer_.setContentsMargins(0, 0, 0, 0);
    outer_.setSpacing(0);
    setLayout(&outer_);
    // buildHeader(), the scroll area and buildFooter() each append to the outer layout, so the
    // order of these steps is the order from top to bottom.
    buildHeader();

    scroll_.setFrameShape(QFrame::NoFrame);
    scroll_.setWidgetResizable(true);
    scroll_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_.viewport()->setAutoFillBackground(false);
    middleContent_.setAutoFillBackground(false);
    cards_.setContentsMargins(14, 0, 14, 10);
    cards_.setSpacing(10);
    middleContent_.setLayout(&cards_);
    buildOutputCard();
    buildSettingsCard();
    diagnosticsCard_.content().addWidget(&diagnostics_);
    diagnostics_.content().addWidget(&diagnosticsBody_);
    cards_.addWidget(&diagnosticsCard_);
    // The stretch takes spare height, so the cards keep their own height at the top.
    cards_.addStretch(1);
    // The content already has its layout here, as QScrollArea requires of a widget it is given.
    scroll_.setWidget(&middleContent_);
    // A changed card makes Qt send the content a layout request, which eventFilter() uses to fit
    // the height again.
    middleContent_.installEventFilter(this);
    outer_.addWidget(&scroll_);
    buildFooter();

    connect(&model_, &BridgeModel::changed, this, &PanelView::refresh);
    connect(&model_, &BridgeModel::statusChanged, this, &PanelView::statusChanged);
    connect(&library_, &SpeakerLibrary::speakersChanged, this, &PanelView::refresh);
    // The key limits the work to the control whose setting changed; refresh() follows because the
    // target also decides the room name shown.
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        refreshFields(key);
        refresh();
    });
    // The signals report later changes only, so the first state is filled in by hand. An empty key
    // stands for all fields.
    refreshFields({});
    refresh();
    fitMiddle();
}

PanelView::~PanelView() = default;

void PanelView::nameParts() {
    // The size is written out and must match the entries: with too large a number the remaining
    // pointers would be null, and the loop below would call through them.
    const std::array<std::pair<QObject*, const char*>, 17> parts{{
        {&status_, "status"},
        {&roomName_, "roomName"},
        {&targetText_, "targetText"},
        {&outputButton_, "outputButton"},
        {&volume_, "volume"},
        {&format_, "format"},
        {&advanced_, "settings"},
        {&muteLocal_, "muteLocal"},
        {&buffer_, "buffer"},
        {&openSetupButton_, "openSetup"},
        {&targetField_, "targetField"},
        {&sourceField_, "sourceField"},
        {&portField_, "portField"},
        {&diagnostics_, "diagnostics"},
        {&quit_, "quit"},
        {&stream_, "stream"},
        {&scroll_, "middle"},
    }};
    for (const auto& [part, name] : parts)
        part->setObjectName(name);
}

void PanelView::buildHeader() {
    headerMargins_.setContentsMargins(14, 14, 14, 12);
    headerMargins_.addWidget(&header_);
    outer_.addLayout(&headerMargins_);
    header_.setMinimumHeight(Typography::scaled(77));

    const int appIconSize = Typography::scaled(51);
    // The size is in layout pixels and the ratio adds the density of the screen: 51 at ratio 2
    // asks for 102 pixels.
    appIcon_.setPixmap(Icons::application().pixmap(QSize(appIconSize, appIconSize), devicePixelRatioF()));
    appIcon_.setFixedSize(appIconSize, appIconSize);
    AccessibleMarks::markDecoration(appIcon_);
    header_.content().addWidget(&appIcon_, 0, Qt::AlignVCenter);

    titleColumn_.setSpacing(5);
    titleColumn_.setContentsMargins(0, 0, 0, 0);
    title_.setText("Kelmora");
    title_.setFont(Typography::system(19, QFont::DemiBold));
    setTextColour(title_, Qt::white);
    titleColumn_.addWidget(&title_);
    titleColumn_.addWidget(&status_);
    header_.content().addLayout(&titleColumn_, 1);
}

void PanelView::buildOutputCard() {
    output_.content().setSpacing(8);
    speakerRow_.setSpacing(8);
    speakerIcon_.setSymbol("speaker", 17, accentColor());
    speakerIcon_.setFixedSize(Typography::scaled(29), Typography::scaled(29));
    speakerIcon_.setAlignment(Qt::AlignCenter);
    AccessibleMarks::markDecoration(speakerIcon_);
    speakerRow_.addWidget(&speakerIcon_);

    speakerText_.setSpacing(2);
    roomName_.setFont(Typography::headline());
    // Names come from speakers or saved entries. Plain text keeps a name that looks like markup
    // from being rendered as such.
    roomName_.setTextFormat(Qt::PlainText);
    targetText_.setFont(Typography::monospacedCaption());
    targetText_.setTextFormat(Qt::PlainText);
    setSecondaryText(targetText_);
    speakerText_.addWidget(&roomName_);
    speakerText_.addWidget(&targetText_);
    speakerRow_.addLayout(&speakerText_, 1);

    outputButton_.setText(tr("Output"));
    // The menu is still empty here; refreshMenu() fills it at the first refresh().
    outputButton_.setMenu(&outputMenu_);
    outputButton_.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    speakerRow_.addWidget(&outputButton_, 0, Qt::AlignVCenter);
    output_.content().addLayout(&speakerRow_);

    // The separator and this entry are members made once, and refreshMenu() adds the same objects
    // again after each clearing.
    separator_.setSeparator(true);
    manage_.setText(tr("Manage speakers"));
    connect(&manage_, &QAction::triggered, this, [this] {
        // A callback that was not supplied leaves the entry without effect.
        if (actions_.openDashboard) actions_.openDashboard();
    });
    output_.content().addWidget(&volume_);
    cards_.addWidget(&output_);
}

void PanelView::buildSettingsCard() {
    formatTitle_.setText(tr("Stream format"));
    formatTitle_.setFont(Typography::headline());
    settingsCard_.content().addWidget(&formatTitle_);
    settingsCard_.content().addWidget(&format_);
    settingsCard_.content().addWidget(&advanced_);
    buildSettingsFields();
    advanced_.content().addWidget(&settingsFields_);
    cards_.addWidget(&settingsCard_);
}

void PanelView::buildSettingsFields() {
    fieldsColumn_.setContentsMargins(0, 0, 0, 0);
    fieldsColumn_.setSpacing(8);
    settingsFields_.setLayout(&fieldsColumn_);

    muteLocal_.setText(tr("Mute the computer's speakers during the stream"));
    // toggled() is also emitted when code changes the box, which is why refreshFields() blocks its
    // signals while setting it.
    connect(&muteLocal_, &QCheckBox::toggled, this, [this](bool mute) { settings_.setMuteLocal(mute); });
    fieldsColumn_.addWidget(&muteLocal_);

    bufferRow_.setSpacing(8);
    bufferLabel_.setText(tr("Computer buffer"));
    bufferRow_.addWidget(&bufferLabel_);
    QStringList labels;
    for (const int milliseconds : bufferChoices)
        labels.append(QString::number(milliseconds) + " ms");
    buffer_.setSegments(labels);
    buffer_.setToolTip(tr("Limit for the PCM backlog on the computer"));
    // activated() comes from clicks and not from setCurrentIndex(), so showing a stored value does
    // not write it back. Index 2 stores 200.
    connect(&buffer_, &SegmentedPicker::activated, this,
            [this](int index) { settings_.setBuffer(bufferChoices.at(static_cast<std::size_t>(index))); });
    bufferRow_.addWidget(&buffer_, 1);
    fieldsColumn_.addLayout(&bufferRow_);

    openSetupButton_.setText(tr("Open the setup assistant"));
    openSetupButton_.setAccessibleName(openSetupButton_.text());
    openSetupButton_.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&openSetupButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.openSetup) actions_.openSetup(false);
    });
    fieldsColumn_.addWidget(&openSetupButton_);

    divider_.setFrameShape(QFrame::HLine);
    divider_.setFrameShadow(QFrame::Plain);
    setSecondaryText(divider_);
    fieldsColumn_.addWidget(&divider_);

    fields_.setHorizontalSpacing(12);
    fields_.setVerticalSpacing(6);
    const std::array<std::pair<QLabel*, QString>, 3> labelTexts{
        {{&targetLabel_, tr("Sonos IP")}, {&sourceLabel_, tr("Computer IP")}, {&portLabel_, tr("HTTP port")}}};
    // The rows of this loop have to match the rows given to the fields below: target 0, source 1,
    // port 2. The port's notice goes in row 3, directly under its field.
    for (int row = 0; row < 3; ++row) {
        auto& [label, text] = labelTexts.at(static_cast<std::size_t>(row));
        label->setText(text);
        setSecondaryText(*label);
        fields_.addWidget(label, row, 0);
    }
    bindField(targetField_, Settings::targetKey, tr("IPv4 address"), tr("Sonos IP"));
    bindField(sourceField_, Settings::sourceKey, tr("Automatic"), tr("Computer IP"));
    bindField(portField_, Settings::portKey, "8765", tr("HTTP port"));
    fields_.addWidget(&targetField_, 0, 1);
    fields_.addWidget(&sourceField_, 1, 1);
    fields_.addWidget(&portField_, 2, 1);
    // A port that cannot be used is marked as it is typed, with the range beside it.
    portWarning_.setIcon(Icons::bundledSymbol("alert-circle-filled", FieldNotice::warningColour()));
    // Hidden until refreshFields() has checked the stored port.
    portWarning_.setVisible(false);
    portField_.addAction(&portWarning_, QLineEdit::TrailingPosition);
    portNotice_.setObjectName("portNotice");
    fields_.addWidget(&portNotice_, 3, 1);
    fieldsColumn_.addLayout(&fields_);
}

void PanelView::bindField(QLineEdit& field, const char* key, const QString& placeholder, const QString& name) {
    field.setPlaceholderText(placeholder);
    field.setAccessibleName(name);
    const QString bound = QString::fromLatin1(key);
    // textEdited() reports typing but not setText(), so a value shown by refreshFields() is not
    // stored again. The key is captured as a copy, and any key other than target or source is
    // handled as the port.
    connect(&field, &QLineEdit::textEdited, this, [this, bound](const QString& text) {
        const auto typed = text.toStdString();
        if (bound == Settings::targetKey) {
            settings_.setTarget(typed);
        } else if (bound == Settings::sourceKey) {
            settings_.setSource(typed);
        } else {
            settings_.setPort(typed);
        }
    });
}

void PanelView::buildFooter() {
    footer_.setContentsMargins(14, 0, 14, 14);
    footer_.setSpacing(12);
    quit_.setIcon(Icons::symbol("power"));
    quit_.setIconSize(QSize(Typography::scaled(14), Typography::scaled(14)));
    quit_.setFixedSize(Typography::scaled(22), Typography::scaled(28));
    quit_.setAutoRaise(true);
    quit_.setToolTip(tr("Quit the app"));
    quit_.setAccessibleName(tr("Quit the app"));
    connect(&quit_, &QToolButton::clicked, this, [this] {
        if (actions_.quit) actions_.quit();
    });
    footer_.addWidget(&quit_);
    // The stretch gives the stream button the width that the fixed quit button leaves.
    footer_.addWidget(&stream_, 1);
    outer_.addLayout(&footer_);
}

// The room the speaker reported, else the name it was saved under, else a general title.
QString PanelView::outputName(const std::string& target) const {
    const auto& rooms = model_.bridge().roomNames();
    if (const auto room = rooms.find(target); room != rooms.end()) return QString::fromStdString(room->second);
    const auto& speakers = library_.speakers();
    // An entry saved without a name is passed over, so an address with no reported room and no
    // saved name gets the general title.
    const auto saved = std::find_if(speakers.begin(), speakers.end(), [&target](const SavedSpeaker& speaker) {
        return speaker.address == target && !speaker.name.empty();
    });
    return saved != speakers.end() ? QString::fromStdString(saved->name) : tr("Sonos output");
}

void PanelView::refresh() {
    const auto& bridge = model_.bridge();
    // The trimmed address is used for the lookups, so spaces typed around it do not hide a known
    // room.
    const auto target = settings_.trimmedTarget();
    roomName_.setFullText(outputName(target));
    targetText_.setText(target.empty() ? tr("Choose a speaker") : QString::fromStdString(target));
    const bool locked = bridge.active() || bridge.busy();
    // Disabling the container locks the check box, the buffer picker, the assistant button and the
    // address fields in one step.
    settingsFields_.setEnabled(!locked);
    // Quitting is held back only while the bridge is busy; a running stream alone does not prevent
    // it.
    quit_.setEnabled(!bridge.busy());
    refreshMenu();
}

// The menu is rebuilt only when what it shows changed.
void PanelView::refreshMenu() {
    const auto& bridge = model_.bridge();
    std::vector<MenuEntry> entries;
    for (const auto& speaker : library_.speakers()) {
        QString title = QString::fromStdString(speaker.name);
        // The order differs from outputName(): here the saved name comes first, then the reported
        // room, then the bare address, so an entry without a name can still be told from others.
        if (title.isEmpty()) {
            const auto room = bridge.roomNames().find(speaker.address);
            title = QString::fromStdString(room != bridge.roomNames().end() ? room->second : speaker.address);
        }
        entries.push_back({title, speaker.address});
    }
    const bool locked = bridge.active() || bridge.busy();
    // With no saved speakers the new list equals the initial one, so the second condition is what
    // gets the manage entry into the menu the first time. The entries do not hold the target, so
    // choosing a speaker does not by itself rebuild the menu while its action is still emitting.
    if (entries != menuEntries_ || outputMenu_.actions().isEmpty()) {
        menuEntries_ = std::move(entries);
        // The actions leave the menu before their owners in speakerActions_ destroy them. The
        // separator and the manage entry are not owned by the menu, so clear() only removes them.
        outputMenu_.clear();
        speakerActions_.clear();
        for (const auto& entry : menuEntries_) {
            // A long room name is cut short; the menu stays as wide as the panel.
            auto action = std::make_unique<QAction>(
                outputMenu_.fontMetrics().elidedText(entry.title, Qt::ElideRight, panelWidth() * 2 / 3));
            // The address is captured by value because menuEntries_ is replaced at the next
            // rebuild.
            connect(action.get(), &QAction::triggered, this,
                    [this, address = entry.address] { settings_.setTarget(address); });
            outputMenu_.addAction(action.get());
            speakerActions_.push_back(std::move(action));
        }
        if (!menuEntries_.empty()) outputMenu_.addAction(&separator_);
        outputMenu_.addAction(&manage_);
    }
    // Done outside the rebuild, because the lock can change while the entries stay the same. The
    // manage entry is not in this list and stays usable.
    for (const auto& action : speakerActions_)
        action->setEnabled(!locked);
}

void PanelView::refreshFields(const QString& key) {
    auto show = [](QLineEdit& field, const std::string& stored) {
        const auto text = QString::fromStdString(stored);
        // setText() moves the cursor to the end. When typing comes back through the settings the
        // text is already equal, so someone editing in the middle of an address keeps their place.
        if (field.text() != text) field.setText(text);
    };
    if (key.isEmpty() || key == Settings::targetKey) show(targetField_, settings_.target());
    if (key.isEmpty() || key == Settings::sourceKey) show(sourceField_, settings_.source());
    if (key.isEmpty() || key == Settings::portKey) {
        show(portField_, settings_.port());
        // The trimmed port is checked while the field shows the text as stored, so spaces around a
        // number do not count against it.
        const bool usable = streamPort(settings_.trimmedPort()).has_value();
        portWarning_.setVisible(!usable);
        portNotice_.say(usable ? QString() : EngineText::failure(Failure{ErrorKind::invalidPort}));
        // Read after say(), so that the field's description follows the notice just set.
        portField_.setAccessibleDescription(portNotice_.accessibleName());
    }
    if (key.isEmpty() || key == Settings::muteLocalKey) {
        // Without the blocker, setChecked() would emit toggled() and write the value to the
        // settings from within their own change signal.
        const QSignalBlocker quiet(muteLocal_);
        muteLocal_.setChecked(settings_.muteLocal());
    }
    if (key.isEmpty() || key == Settings::bufferKey) {
        const auto chosen = std::find(bufferChoices.begin(), bufferChoices.end(), settings_.buffer());
        // A stored value that is not among the choices leaves no segment chosen: 200 gives index
        // 2, 150 gives -1.
        buffer_.setCurrentIndex(chosen == bufferChoices.end() ? -1 : static_cast<int>(chosen - bufferChoices.begin()));
    }
}

void PanelView::statusChanged(const BridgeStatus& status) {
    // A status can open the section here but not close it, so one opened by hand stays open.
    if (DiagnosticsBody::opensByItself(status, DiagnosticsBody::Variant::panel)) diagnostics_.setExpanded(true);
}

int PanelView::middleContentHeight() const {
    // The fixed panel width is used instead of the current one because the constructor asks for
    // the height before any layout has run. Wrapped text makes the height depend on the width.
    const int width = panelWidth();
    return middleContent_.hasHeightForWidth() ? middleContent_.heightForWidth(width)
                                              : middleContent_.sizeHint().height();
}

void PanelView::setHeightLimit(int height) {
    if (height == heightLimit_) return;
    heightLimit_ = height;
    fitMiddle();
}

// The middle part is exactly as tall as its content, as far as the limit of the whole lets it.
void PanelView::fitMiddle() {
    // Cleared first, so that a layout request caused by the resizing below can queue another pass.
    fitPending_ = false;
    int height = middleContentHeight();
    // A limit of zero or less means none, and the middle gets its full content height.
    if (heightLimit_ > 0) {
        const int around = headerMargins_.sizeHint().height() + footer_.sizeHint().height();
        // At scale 1, with a limit of 700 and 160 for header and footer, content of 600 is cut to
        // 540 and scrolls. With a limit of 200 the middle keeps 120, so the panel then exceeds the
        // limit rather than losing its middle.
        height = std::min(height, std::max(Typography::scaled(120), heightLimit_ - around));
    }
    // The minimum is compared too, because the current height may match by chance without being
    // fixed yet. Skipping an equal height avoids another round of layout.
    if (scroll_.height() != height || scroll_.minimumHeight() != height) scroll_.setFixedHeight(height);
}

bool PanelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &middleContent_ && event->type() == QEvent::LayoutRequest && !fitPending_) {
        // One pass is queued for a burst of requests. The filter runs before the content handles
        // the event, so measuring is put off until its layout has been brought up to date.
        fitPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { fitMiddle(); }, Qt::QueuedConnection);
    }
    // The event is passed on, as the content still needs it for its own layout.
    return QWidget::eventFilter(watched, event);
}

void PanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The content or the fonts may have changed while the panel was hidden, so the height is taken
    // afresh.
    fitMiddle();
    volumeReading_.setShown(true);
}

void PanelView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Counterpart of the call in showEvent(); the two must stay paired so that the volume reading
    // knows whether the panel is on screen.
    volumeReading_.setShown(false);
}

}  // namespace kelmora
