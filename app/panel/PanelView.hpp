#pragma once

#include "app/controls/DiagnosticsBody.hpp"
#include "app/controls/FormatPicker.hpp"
#include "app/controls/StatusLine.hpp"
#include "app/controls/StreamButton.hpp"
#include "app/controls/VolumeRow.hpp"
#include "app/look/Card.hpp"
#include "app/look/DisclosureSection.hpp"
#include "app/look/ElidedLabel.hpp"
#include "app/look/FieldNotice.hpp"
#include "app/look/FlatButton.hpp"
#include "app/look/SegmentedPicker.hpp"
#include "app/look/SymbolLabel.hpp"
#include "app/look/Typography.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"
#include "app/state/SpeakerLibrary.hpp"
#include "app/state/VolumeReading.hpp"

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
#include <string>
#include <vector>

namespace kelmora {

// The panel of the tray item: the controller's status, the output with its speaker menu and
// group volume, the stream format and the other stored settings, the diagnostics report, and
// the buttons to quit and to start or stop the stream. 410 wide (more with a larger font); the
// middle part is as tall as its content, as far as the height limit lets the whole panel grow,
// and scrolls beyond that. Main thread only.
class PanelView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(bool showOutputFirst)> openSetup;
        std::function<void()> openDashboard;
        // Shuts the controller down and ends the application.
        std::function<void()> quit;
    };

    // 410 at the layout's size, more with a larger desktop font.
    static int panelWidth() { return Typography::scaled(410); }
    // The most the whole panel may be tall (the room its window has on the screen); none while
    // not positive.
    void setHeightLimit(int height);

    PanelView(BridgeModel& model, SpeakerLibrary& library, Settings& settings, Actions actions,
              QWidget* parent = nullptr);
    ~PanelView() override;

    // The parts are found by their object names: "status", "roomName", "targetText",
    // "outputButton" (with the speaker menu), "volume", "format", "settings" (the section) with
    // "muteLocal", "buffer", "openSetup", "targetField", "sourceField", "portField" and
    // "portNotice" (why a typed port cannot be used) in it,
    // "diagnostics" (the section), "quit", "stream", and "middle", the scrolling part.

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

    void nameParts();
    void buildHeader();
    void buildOutputCard();
    void buildSettingsCard();
    void buildSettingsFields();
    void buildFooter();
    void bindField(QLineEdit& field, const char* key, const QString& placeholder, const QString& name);
    QString outputName(const std::string& target) const;
    void refresh();
    void refreshMenu();
    void refreshFields(const QString& key);
    void statusChanged(const BridgeStatus& status);
    // The height the middle part's content asks for at the panel's width.
    int middleContentHeight() const;
    void fitMiddle();

    BridgeModel& model_;
    SpeakerLibrary& library_;
    Settings& settings_;
    Actions actions_;
    bool fitPending_ = false;
    int heightLimit_ = 0;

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
    SymbolLabel speakerIcon_;
    QVBoxLayout speakerText_;
    ElidedLabel roomName_;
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
    FlatButton openSetupButton_{{}, FlatButton::Kind::link};
    QFrame divider_;
    QGridLayout fields_;
    QLabel targetLabel_;
    QLineEdit targetField_;
    QLabel sourceLabel_;
    QLineEdit sourceField_;
    QLabel portLabel_;
    QLineEdit portField_;
    QAction portWarning_;
    FieldNotice portNotice_;

    Card diagnosticsCard_;
    DisclosureSection diagnostics_;
    DiagnosticsBody diagnosticsBody_;

    QHBoxLayout footer_;
    QToolButton quit_;
    StreamButton stream_;

    VolumeReading volumeReading_;
};

}  // namespace kelmora
