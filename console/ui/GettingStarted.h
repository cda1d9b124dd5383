#pragma once
// "Getting Started": the hint that explains a window the first time it is used, with
// "Never show this again". The settings are saved whenever the window closes.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QShowEvent;

namespace zt {

class THtmlPanel;

enum TGettingStartedHint : uint8_t {
    ghConnections = 1,
    ghAlarms = 2,
    ghMetricProperties = 3,
    ghThresholds = 4,
};

// The hint's text: title, body and the closing line with the "Help" link.
std::string GettingStartedHtml(TGettingStartedHint kind);
// The panel's default font size for the hint.
int GettingStartedFontSize(TGettingStartedHint kind);
// The setting that says whether the hint is shown.
bool GettingStartedSetting(TGettingStartedHint kind);
void SetGettingStartedSetting(TGettingStartedHint kind, bool show);

class TfrmGettingStarted : public QDialog {
public:
    bool HasShowHelp() const { return bool(showHelp_); }
    bool HasClearShownOnce() const { return bool(clearShownOnce_); }
    // showHelp: the main window's help action. clearShownOnce: the owner of the hint (the
    // Connections dialog, the alarms view, the Metric Properties dialog) forgets that it has
    // shown it.
    explicit TfrmGettingStarted(std::function<void()> showHelp = {},
                                std::function<void(TGettingStartedHint)> clearShownOnce = {},
                                QWidget* parent = nullptr);

    TGettingStartedHint HintKind = ghConnections; // set by the caller before showing

    THtmlPanel* htmDescription;
    QCheckBox* chbNeverShowAgain;

    // Every hint (All) or the one of Kind is shown again.
    void ReshowHints(bool all, TGettingStartedHint kind);
    void htmDescriptionHotSpotClick(const std::string& target);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void FormShow();
    void chbNeverShowAgainClick();

    std::function<void()> showHelp_;
    std::function<void(TGettingStartedHint)> clearShownOnce_;
};

} // namespace zt
