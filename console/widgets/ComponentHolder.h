#pragma once
// TComponentHolder: one dashboard component. A widget of one kind placed on a page at
// bounds given as fractions of the page canvas, bound to metrics of one catalogue object of
// one datasource of one live connection. It registers its metrics with the datasource
// plug-in, fetches their values when the refresh thread asks, and hands values (or "~~@~~"
// for none) to its kind's binder; in design mode it turns mouse input into selection and
// dragging, outside it into the component balloon.
//
// Threads: RefreshValues, FetchMetricValue, ApplyProperties, ApplyGaugeBounds and SetNoPaint
// run in refresh threads as well as in the GUI thread, with Lock held; they touch state
// models only. Lock comes before DatasourceCallLock. Everything else runs in the GUI thread,
// the metric setup while the connection's refresh thread is paused.
#include "console/core/Lock.h"
#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "console/core/ports/IHolderPort.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentWidget.h"
#include "console/widgets/WidgetProperties.h"

#include <QPoint>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace zt {

class TComponentBinder;
struct TCallSite;
class TDatasourceConnection;
class TLiveConnection;
class TMonTemplateHolder;
class TVirtualTemplate;

// The no-data sentinel handed to the binders.
inline constexpr char NoDataText[] = "~~@~~";

// One value as a binder will show it, graded when it came: kept by a holder whose page is not
// on show, so that its text can be built once the page shows (see TComponentHolder::DisplayDeferred).
enum TShownAs : uint8_t { saValue, saInitializing, saNoData };
struct TShownValue {
    QVariant Value;
    TColor Color = clSilver;
    TShownAs As = saInitializing;
};

// What FetchMetricValue found for one metric.
struct TMetricFetch {
    QVariant Value; // a number or text; for "<All Instances>" a QVariantList, one per instance
    std::vector<std::string> Instances;
    bool NoData = false;
};

// The balloon of a component (title as plain text, "&" an ampersand and no mnemonic; HTML
// text; large layout).
using TBalloonHandler = std::function<void(TComponentHolder&, const std::string& title,
                                           const std::string& text, bool large)>;
void SetComponentBalloonHandler(TBalloonHandler handler);

// The run-mode menu of a component (a right click outside design mode), at a screen point.
using TComponentMenuHandler = std::function<void(TComponentHolder&, QPoint global)>;
void SetComponentMenuHandler(TComponentMenuHandler handler);

class TComponentHolder final : public IHolderPort {
public:
    TComponentHolder();
    ~TComponentHolder() override;
    TComponentHolder(const TComponentHolder&) = delete;
    TComponentHolder& operator=(const TComponentHolder&) = delete;

    // ---- Fields -----------------------------------------------------------------------------
    TColor SelectionColor = 0x555555;
    double Left = 0, Right = 0, Top = 0, Bottom = 0; // edges as fractions of the canvas
    TComponentKind Kind = ckNone;
    QPoint DragStartCursor, DragStartFrame;
    bool Dragging = false;
    bool DesignMode = false;
    TDatasourceConnection* DatasourceConnection = nullptr; // not owned
    std::string AObject;
    bool IsInformationObject = true;
    std::string InstanceName;
    QMenu* PopupMenu = nullptr; // not owned
    std::string ID;
    bool WarnOnFirstFetch = true; // changed under Lock
    TLiveConnection* LiveConnection = nullptr; // not owned
    TWidgetPropertyRecords Properties;          // all ten records; the kind's is used
    std::string Dataset;
    std::unique_ptr<TResizeBorder> ResizeBorder;
    std::unique_ptr<TMetrics> Metrics;
    std::string InstancePrefix, InstanceSuffix, InstanceTotalText;
    std::string BalloonText, BalloonTitle;
    int BalloonGroupIndex = 0;
    std::string BalloonLinkPageID;
    bool LargeBalloon = false;
    TVirtualTemplate* Page = nullptr; // not owned
    std::unique_ptr<TComponentWidget> Control;
    std::unique_ptr<TComponentFrame> Frame;
    TLock Lock;

    // ---- Bounds -----------------------------------------------------------------------------
    void SetLeft(double value);
    void SetRight(double value);
    void SetTop(double value);
    void SetBottom(double value);
    void PlaceFrame();
    void UpdateFractionsFromFrame();
    // The frame's pixel bounds for the fractions on a canvas of that size: each edge rounded
    // to the nearest pixel, the size the rounded far edge minus the rounded near edge.
    static QRect FrameBounds(double left, double top, double right, double bottom,
                             int canvasWidth, int canvasHeight);

    void SetSelectionColor(TColor color) { SelectionColor = color; }
    void SetPopupMenu(QMenu* menu);
    void SetID(const std::string& id);
    void SetDatasourceConnection(TDatasourceConnection* connection) { DatasourceConnection = connection; }
    // The connection that serves the holder; its metrics' history-group scope is taken again.
    void SetLiveConnection(TLiveConnection* connection);
    // The page the holder lies on (Page); its metrics' history-group scope is taken again.
    void SetPage(TVirtualTemplate* page);
    // Needs the datasource connection's datasource and Dataset set first (when there is a
    // connection); reads the object's type and instance title from the catalogue.
    void SetAObject(const std::string& name);

    // ---- Kind and widget --------------------------------------------------------------------
    void SetKind(TComponentKind kind);
    void SetDesignMode(bool on);
    void SetCursor(const QCursor& cursor);
    bool IsDecoration() const { return Kind == ckPanel || Kind == ckLabel; }
    bool NoPaint() const { return noPaint_; }
    // Under Lock, before a write to a text widget's model: the no-paint mark that SetNoPaint
    // spared the widget while it was off show is passed on, so the write asks for no paint.
    void PassNoPaintOn();
    // The binder of the kind: the live connection's, or the holder's own without one.
    TComponentBinder& Binder();

    // ---- Frame and selection ----------------------------------------------------------------
    // Shows the widget in a frame on the canvas; a display put off meanwhile is built first.
    void CreateFrame();
    void FreeFrame();
    // The widget cannot be seen: it lies on a page whose frames are not on the canvas. Its
    // binder then grades the values and hands them over as ever, but keeps them in
    // DeferredValues and leaves building their texts to the page's showing (any thread; a
    // binder asks under Lock).
    bool DisplayDeferred() const { return Page && !framed_; }
    // The values a binder kept while DisplayDeferred (under Lock); DisplayStale: the widget does
    // not show them yet.
    std::vector<TShownValue> DeferredValues;
    bool DisplayStale = false;
    bool Selected() const { return selected_; }
    void SetSelected(bool on);
    void DeselectAll();
    void ShowBalloon();
    void ChartResized();
    void ShowResizeBorder(int left, int top, int height, int width);
    void FreeResizeBorder();

    // ---- Metrics ----------------------------------------------------------------------------
    void RegisterMetrics(bool skipRefresh);
    // Fills one metric's value (or instance and value arrays); callers hold Lock.
    TMetricFetch FetchMetricValue(TMetric& metric, bool useStoredValues, bool connectionUp);
    void ShowConnectionWarningOnce(const std::string& dataset, const std::string& object,
                                   const std::string& metric);

    // ---- Mouse ------------------------------------------------------------------------------
    void WidgetMouseDown(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         QPoint local, QPoint global);
    void WidgetMouseMove(QPoint global);
    void WidgetMouseUp(QWidget* sender, Qt::MouseButton button);
    // The outline's top-left corner snapped to the grid of a canvas of that size: each axis
    // goes to the nearest multiple of gap across (size - 5), halves upwards.
    static QPoint SnapToGrid(QPoint corner, int canvasWidth, int canvasHeight, double gap);
    // The outline may be dropped there: wholly inside the canvas.
    static bool DropFits(const QRect& outline, int canvasWidth, int canvasHeight);

    // ---- IHolderPort ------------------------------------------------------------------------
    bool GetIsInformationObject() const override { return IsInformationObject; }
    std::string GetInstancePrefix() const override { return InstancePrefix; }
    std::string GetInstanceSuffix() const override { return InstanceSuffix; }
    std::string GetDatasourceName() const override;
    const std::string& GetDataset() const override { return Dataset; }
    const std::string& GetAObject() const override { return AObject; }
    ILiveConnectionPort* GetLiveConnection() const override;
    TMetrics* GetMetrics() const override { return Metrics.get(); }
    TGroupScope GetGroupScope() const override;
    TLock& GetLock() override { return Lock; }
    bool GetMetricsRegistered() const override { return metricsRegistered_; }
    bool GetIsOnCustomPage() const override;
    bool GetOnShow() const override { return framed_; }
    void SetNoPaint(bool noPaint) override;
    void RefreshValues(int metricIndex, bool useStoredValues, bool initializing,
                       bool connectionUp) override;
    void ReadAheadMetrics(std::vector<const TMetric*>& metrics) const override;
    void PrefetchCycleState(int step) const override;
    void SetReadAhead(const TReadAhead* answers) override { readAhead_ = answers; }
    void ApplyProperties(bool skipRefresh, bool initializing) override;
    void ApplyGaugeBounds() override;
    TThresholdNotice GetThresholdNotice(const TMetric& metric) const override;
    // The refresh cycle's repaint: only what changed since the widget's last paint.
    void RepaintWidget() override;
    // The whole widget painted anew, for changes its state model does not hold (the page copy
    // under it, properties, new items).
    void RepaintWhole();
    // The page's repaint of this widget: laid out again only when its size or the canvas
    // height changed since its last layout, else painted whole as it stands.
    void RepaintOnPage();
    bool GetLayoutPending() const override { return layoutPending_; }
    void SetLayoutPending(bool pending) override { layoutPending_ = pending; }
    void UpdateLayout() override;
    void UnregisterMetrics() override;
    void StopTimerThreads() override;

private:
    QWidget* Canvas() const;
    TMonTemplateHolder* CanvasHolder() const;
    void StopItemThreads();
    void RouteMouse();
    // The binder builds what it put off while the page was not on show (GUI thread, the frame
    // on the canvas). A refresh thread inside the holder is not waited for (it may itself be
    // waiting for the GUI thread): the build is tried again shortly, and then painted.
    void ShowDeferredDisplay(bool paint);
    bool AbortRequested() const;
    std::string ConnectionName() const;
    // Where this holder's plug-in calls go; logFailures: a failed call is logged in the
    // connection's data-retrieval log.
    TCallSite CallSite(bool logFailures) const;
    void FetchSingle(TMetric& metric, bool connectionUp, TMetricFetch& fetch);
    // A plain metric's value as read (none: the read failed) into taken; false: no data, and
    // taken is not to be shown.
    bool TakeSingle(TMetric& metric, const std::optional<QVariant>& value, QVariant& taken);
    // The selected plain metrics' values, read in one hold of the call lock. Answers holds one
    // per metric: null where it was not read, else its answer as the cycle read it ahead or, for
    // the rest, in Own (a value is not copied on its way).
    struct TSingleReads {
        std::vector<const std::optional<QVariant>*> Answers;
        std::vector<std::optional<QVariant>> Own;
    };
    void ReadSingles(int metricIndex, bool useStoredValues, bool connectionUp, TSingleReads& reads);
    // A text refresh's lists, kept with their storage for the next (under Lock): every cycle
    // refreshes every text widget of its connection.
    struct TTextRefresh {
        TSingleReads Reads;
        std::vector<QVariant> Values;
        std::vector<bool> Refreshed;
    };
    TTextRefresh textRefresh_;
    void FetchAllInstances(TMetric& metric, bool connectionUp, TMetricFetch& fetch);
    bool TakeNumber(TMetric& metric, const QVariant& value, QVariant& taken);
    void ClampToBounds(const TMetric& bounds, bool minFixed, bool maxFixed, QVariant& value) const;
    static double ClampedToBounds(const TMetric& bounds, bool minFixed, bool maxFixed, double number);
    void LogDataRetrieval(const std::string& text) const;
    void RefreshChart(int metricIndex, bool useStoredValues, bool initializing, bool connectionUp);
    void RefreshText(int metricIndex, bool useStoredValues, bool initializing, bool connectionUp);
    void RefreshTable(int metricIndex, bool useStoredValues, bool connectionUp);
    void RefreshItems(int metricIndex, bool useStoredValues, bool initializing, bool connectionUp);
    void RefreshList(int metricIndex, bool useStoredValues, bool initializing, bool connectionUp);

    std::atomic<bool> metricsRegistered_{false};
    std::atomic<bool> layoutPending_{false};
    const TReadAhead* readAhead_ = nullptr; // a refresh cycle's answers while it serves the holder
    // The widget's size and the canvas height at its last layout (GUI thread).
    QSize laidOutSize_;
    int laidOutCanvasHeight_ = -1;
    std::atomic<bool> noPaint_{false};
    bool widgetNoPaint_ = false; // the mark Control was last given (under Lock)
    // Frame is on the canvas (read by refresh threads through DisplayDeferred).
    std::atomic<bool> framed_{false};
    bool selected_ = false;
    std::unique_ptr<TComponentBinder> ownBinder_;
    // The drag's moves and release, taken from the whole application (the frame is hidden).
    std::unique_ptr<TMouseCapture> dragCapture_;
    // The frame while the page is off show, hidden with the widget still in it (Frame is null).
    std::unique_ptr<TComponentFrame> parkedFrame_;
};

} // namespace zt
