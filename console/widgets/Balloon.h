#pragma once
// The component balloon: one borderless window, shaped as a rounded box with a pointer that
// points at a component's centre, showing the component's balloon title and HTML text, an
// optional link to another page, and the Assistance, View History and Edit Thresholds buttons.
//
// The HTML goes through a text browser with link following and resource loading switched off;
// the title, the page ID and the page caption are outside text and are shown as plain text or
// escaped. GUI thread only.
#include "console/core/ColorNames.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTextBrowser>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace zt {

class IHolderPort;
class TLock;
class TMetric;
class TMonLittleSpeedButton;
class TMonPaintBox;

// The balloon's HTML view: shows what it is given and fetches nothing (no images, no style
// sheets, no links followed).
class TBalloonTextBrowser : public QTextBrowser {
public:
    explicit TBalloonTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// ---- Placement and shape -------------------------------------------------------------------------

// 1 below the anchor, extending right; 3 below, extending left; 5 above, extending right;
// 7 above, extending left; 0 none.
enum : uint8_t { bpNone = 0, bpBelowRight = 1, bpBelowLeft = 3, bpAboveRight = 5, bpAboveLeft = 7 };
// The placement last chosen.
extern uint8_t BalloonPlacement;

inline constexpr int BalloonPointerInset = 16;
inline constexpr int BalloonPointerHeight = 15;
inline constexpr int BalloonFormWidth = 265;
inline constexpr int BalloonBackLeft = 4;
inline constexpr int BalloonBackWidth = 257;
inline constexpr int BalloonBackTopBelow = 24; // pointer on top
inline constexpr int BalloonBackTopAbove = 9;  // pointer at the bottom

struct TBalloonLayout {
    int BackHeight;
    int ButtonsTop;
    int LinkTop; // -1: the link row is hidden
    int DescriptionHeight;
    int FormHeight;
    friend bool operator==(const TBalloonLayout&, const TBalloonLayout&) = default;
};
TBalloonLayout BalloonLayout(bool large, bool linked);

// Whether bounds leave the work area (the screen less its panels).
bool BalloonOutsideWorkArea(const QRect& bounds, const QRect& workArea);

struct TBalloonPosition {
    uint8_t Placement = bpNone;
    QPoint TopLeft;
    int BackTop = BalloonBackTopBelow;
    friend bool operator==(const TBalloonPosition&, const TBalloonPosition&) = default;
};
// Tries below-right, below-left, above-right and above-left in turn; the last stands even when
// it leaves the work area too.
TBalloonPosition PlaceBalloon(QPoint anchor, QSize formSize, const QRect& workArea);

// The window's shape for a placement: the rounded body (16 x 16 corner ellipses) beside the
// pointer's 15-pixel strip, united with the pointer triangle; the body alone for bpNone.
QRegion BalloonRegion(uint8_t placement, int width, int height);

// The link row: "Click here" to view the page, the page ID as the link's target and the page's
// caption in the text, both escaped.
std::string PageLinkHtml(const std::string& pageId, const std::string& pageCaption);

// What FormShow decides for the three buttons.
struct TBalloonButtonState {
    bool Enabled = false;            // all three
    bool AssistanceEnabled = false;  // may differ from Enabled with exactly one metric
    bool AssistanceMenu = false;     // menu faces (arrow)
    bool HistoryMenu = false;
    friend bool operator==(const TBalloonButtonState&, const TBalloonButtonState&) = default;
};
TBalloonButtonState BalloonButtonStates(const IHolderPort& component);

// The texts of the warnings.
inline constexpr char BalloonNoInstancesWarning[] =
    "The metric(s) in this visual component contain no instances and\r\ntherefore have no history.";
inline constexpr char BalloonInstanceGoneWarning[] = "The instance you have selected is no longer available.";
inline constexpr char BalloonMetricNoInstancesWarning[] =
    "This metric contains no instances and therefore has no history.";

// ---- What the balloon calls out to ---------------------------------------------------------------

// Set once at start-up by the main window; an empty function does nothing (or finds nothing).
struct TBalloonActions {
    std::function<void(TMetric*)> ShowAssistance;     // modal Assistance window
    std::function<void(TMetric*)> StartHistoryView;   // target time 0
    // The instance list dialog: the chosen instance, or nothing on Cancel.
    std::function<std::optional<std::string>(const std::vector<std::string>& instances)> ChooseHistoryInstance;
    std::function<void(IHolderPort*)> EditThresholds; // the thresholds-only metric dialog
    // The caption of the page's tree item; nothing when no page has that ID.
    std::function<std::optional<std::string>(const std::string& pageId)> LinkedPageCaption;
    // Selects the page in the component's page tree (custom or package) and shows it.
    std::function<void(IHolderPort*, const std::string& pageId)> OpenLinkedPage;
};

// ---- The balloon form ----------------------------------------------------------------------------

// The component as the balloon sees it: the holder (metrics, information flag, instance
// texts, lock), the frame that carries its widget on the page (null: none) and its linked page.
struct TBalloonComponent {
    IHolderPort* Holder = nullptr;
    QWidget* Frame = nullptr;
    std::string LinkPageID;
};

class TfrmBalloon : public QWidget {
public:
    explicit TfrmBalloon(QWidget* parent = nullptr);
    ~TfrmBalloon() override;

    TBalloonActions Actions;
    // The work area around a point; by default the available geometry of its screen.
    std::function<QRect(QPoint)> WorkAreaAt;

    // Places, fills, shapes and shows the balloon; nothing for a component without a frame.
    // The caller holds the component's lock. Failures leave the balloon as far as it got.
    void ShowComponentBalloon(const TBalloonComponent& component, const std::string& title,
                              const std::string& htmlText, bool large);
    bool BalloonOutsideWorkArea() const;
    void ShapeBalloonWindow();
    // Closes the balloon when it shows that component (a component going away calls it).
    void ForgetComponent(const IHolderPort* holder);

    IHolderPort* Component() const { return component_.Holder; }
    bool Large() const { return large_; }
    bool InstanceMenu() const { return instanceMenu_; }

    // The parts, for the page and for tests.
    TMonPaintBox* BackPanel() const { return pbBalloonBack_; }
    QLabel* PageLink() const { return lblPageLink_; }
    QLabel* Title() const { return lblTitle_; }
    TBalloonTextBrowser* Description() const { return htmDescription_; }
    TMonLittleSpeedButton* AssistanceButton() const { return sbAssistance_; }
    TMonLittleSpeedButton* ViewHistoryButton() const { return sbViewHistory_; }
    TMonLittleSpeedButton* EditThresholdsButton() const { return sbEditThresholds_; }
    QMenu* AssistanceMenu() const { return popAssistance_; }
    QMenu* ViewHistoryMenu() const { return popViewHistory_; }

    // The five button faces: (80 - 6) x 2 pixels wide, enabled glyph left, disabled right.
    enum TFace { fcAssistance, fcAssistanceMenu, fcViewHistory, fcViewHistoryMenu, fcEditThresholds };
    const QImage& Face(TFace face) const { return faces_[face]; }

    // The handlers, as the parts call them.
    void AssistanceClick();
    void ViewHistoryClick();
    void EditThresholdsClick();
    void PageLinkClick(const QString& href);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildButtonFaces();
    void FormShow();
    void ApplyLayout(const TBalloonLayout& layout);
    void ShowPageLink();
    void ViewHistoryItemClick(int tag, const std::string& caption);
    void StartHistory(TMetric* metric);
    void Warn(const std::string& text);
    void CloseBalloon();
    QPoint ButtonBottomLeft(const QWidget* button) const;
    // Runs read under the component's lock, serving events while a refresh thread holds it;
    // false when the component went away meanwhile.
    bool UnderComponentLock(const std::function<void()>& read);

    TMonPaintBox* pbBalloonBack_;
    QLabel* lblPageLink_;
    QLabel* lblTitle_;
    QLabel* image1_;
    TMonLittleSpeedButton* sbAssistance_;
    TMonLittleSpeedButton* sbViewHistory_;
    TMonLittleSpeedButton* sbEditThresholds_;
    TBalloonTextBrowser* htmDescription_;
    QMenu* popAssistance_;
    QMenu* popViewHistory_;
    QImage faces_[5];

    TBalloonComponent component_;
    bool large_ = false;
    bool instanceMenu_ = false;
    bool linked_ = false;
    QPoint anchor_;
};

// The balloon form created at start-up (null before); the component holder opens it.
extern TfrmBalloon* frmBalloon;
void ShowComponentBalloon(const TBalloonComponent& component, const std::string& title,
                          const std::string& htmlText, bool large);

} // namespace zt
