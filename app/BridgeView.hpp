#pragma once

#include "app/BridgeModel.hpp"
#include "app/Card.hpp"
#include "app/DiagnosticsBody.hpp"
#include "app/DisclosureSection.hpp"
#include "app/FormatPicker.hpp"
#include "app/SegmentedPicker.hpp"
#include "app/Settings.hpp"
#include "app/SpeakerLibrary.hpp"
#include "app/StatusLine.hpp"
#include "app/StreamButton.hpp"
#include "app/VolumeReading.hpp"
#include "app/VolumeRow.hpp"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kelmora {

// The panel of the tray item: the controller's status, the output with its speaker menu and
// group volume, the stream format and the other stored settings, the diagnostics report, and
// the buttons to quit and to start or stop the stream. 410 wide; the middle part is as tall
// as its content, up to 430, and scrolls beyond that. Main thread only.
class BridgeView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(bool showOutputFirst)> openSetup;
        std::function<void()> openDashboard;
        // Shuts the controller down and ends the application.
        std::function<void()> quit;
    };

    static constexpr int panelWidth = 410;
    static constexpr int middleMaximumHeight = 430;

    BridgeView(BridgeModel& model, SpeakerLibrary& library, Settings& settings, Actions actions,
               QWidget* parent = nullptr);
    ~BridgeView() override;

    // The parts, for whoever drives the panel (tests, the screenshots).
    const StatusLine& status() const { return status_; }
    const QLabel& roomName() const { return roomName_; }
    const QLabel& targetText() const { return targetText_; }
    QPushButton& outputButton() { return outputButton_; }
    QMenu& outputMenu() { return outputMenu_; }
    VolumeRow& volume() { return volume_; }
    FormatPicker& format() { return format_; }
    DisclosureSection& advanced() { return advanced_; }
    QWidget& settingsFields() { return settingsFields_; }
    QCheckBox& muteLocal() { return muteLocal_; }
    SegmentedPicker& buffer() { return buffer_; }
    QPushButton& openSetupButton() { return openSetupButton_; }
    QLineEdit& targetField() { return targetField_; }
    QLineEdit& sourceField() { return sourceField_; }
    QLineEdit& portField() { return portField_; }
    DisclosureSection& diagnostics() { return diagnostics_; }
    DiagnosticsBody& diagnosticsBody() { return diagnosticsBody_; }
    QToolButton& quitButton() { return quit_; }
    StreamButton& streamButton() { return stream_; }
    QScrollArea& middle() { return scroll_; }
    // The height the middle part's content asks for at the panel's width.
    int middleContentHeight() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MenuEntry {
        QString title;
        std::string address;
        bool operator==(const MenuEntry&) const = default;
    };

    void buildHeader();
    void buildOutputCard();
    void buildSettingsCard();
    void buildSettingsFields();
    void buildFooter();
    void bindField(QLineEdit& field, const char* key, const QString& placeholder, const QString& name);
    void refresh();
    void refreshMenu();
    void refreshFields(const QString& key);
    void statusChanged(const BridgeStatus& status);
    void fitMiddle();

    BridgeModel& model_;
    SpeakerLibrary& library_;
    Settings& settings_;
    Actions actions_;
    bool fitPending_ = false;

    QVBoxLayout outer_;
    QVBoxLayout headerMargins_;
    Card header_;
    QLabel appIcon_;
    QVBoxLayout titleColumn_;
    QLabel title_;
    StatusLine status_;

    QScrollArea scroll_;
    QWidget middleContent_;
    QVBoxLayout cards_;

    Card output_;
    QHBoxLayout speakerRow_;
    QLabel speakerIcon_;
    QVBoxLayout speakerText_;
    QLabel roomName_;
    QLabel targetText_;
    QPushButton outputButton_;
    QMenu outputMenu_;
    std::vector<MenuEntry> menuEntries_;
    std::vector<std::unique_ptr<QAction>> speakerActions_;
    QAction separator_;
    QAction manage_;
    VolumeRow volume_;

    Card settingsCard_;
    QLabel formatTitle_;
    FormatPicker format_;
    DisclosureSection advanced_;
    QWidget settingsFields_;
    QVBoxLayout fieldsColumn_;
    QCheckBox muteLocal_;
    QHBoxLayout bufferRow_;
    QLabel bufferLabel_;
    SegmentedPicker buffer_;
    QPushButton openSetupButton_;
    QFrame divider_;
    QGridLayout fields_;
    QLabel targetLabel_;
    QLineEdit targetField_;
    QLabel sourceLabel_;
    QLineEdit sourceField_;
    QLabel portLabel_;
    QLineEdit portField_;

    Card diagnosticsCard_;
    DisclosureSection diagnostics_;
    DiagnosticsBody diagnosticsBody_;

    QHBoxLayout footer_;
    QToolButton quit_;
    StreamButton stream_;

    VolumeReading volumeReading_;
};

}  // namespace kelmora
