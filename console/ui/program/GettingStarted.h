#pragma once
// "Getting Started": the hint that explains a window the first time it is used, with
// "Never show this again". The settings are saved whenever the window closes.
#include "console/forms/FormDialog.h"
#include <QPointer>
#include <QRect>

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

// Where a hint window whose frame is of size hint goes beside the frame of the dialog it
// explains, inside screen: to its right, else its left, below, above. When no side has room
// for all of it, the side with the most room, the hint shrunk to that room: it never covers the
// dialog.
QRect HintPlace(const QRect& subject, const QSize& hint, const QRect& screen);

class TfrmGettingStarted : public TFormDialog {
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

    // Shows the hint beside subject. While it shows it stays beside the dialog in front: a
    // dialog the subject opens (New Connection's steps, a pack's dialog) moves it beside that
    // one, and back when it closes.
    void ShowBeside(QWidget& subject);
    // The dialog the hint keeps beside now: the modal dialog in front, else the subject.
    QWidget* PlacedBeside() const;

    // However it was shown, the hint never lies over a modal dialog: it stays on top of the
    // window it explains, so over a dialog it would hide the dialog and, the dialog being
    // modal, could not even be closed. A hint beside a subject steps aside while its place
    // would cover one; a hint without a subject (the alarms view's) while any is open. It
    // comes back, as it was, once none is in the way.
    bool SteppedAside() const { return steppedAside_; }
    // Visible, or stepped aside and coming back.
    bool Showing() const { return isVisible() || steppedAside_; }

    // Every hint (All) or the one of Kind is shown again.
    void ReshowHints(bool all, TGettingStartedHint kind);
    void htmDescriptionHotSpotClick(const std::string& target);

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormShow() override;
    void chbNeverShowAgainClick();

    // Places the hint for the windows open now: beside the dialog in front, out of the way of
    // every modal dialog.
    void Settle();
    void PlaceBesideFront();
    bool InTheWayOfAModalDialog() const;
    void StepAside();
    void ComeBack();
    void EndWatch();

    QPointer<QWidget> subject_;
    bool placePending_ = false;
    bool steppedAside_ = false;
    bool besideSubject_ = false;
    bool comingBack_ = false; // the show that ends a step aside is no new showing
    std::function<void()> showHelp_;
    std::function<void(TGettingStartedHint)> clearShownOnce_;
};

} // namespace zt
