#pragma once
// The widget of one component as its holder drives it: a view (a QWidget, made and touched
// in the GUI thread only) over a state model that binders write from any thread under the
// holder's lock. What the holder does by kind (repaint, lay out, switch painting off, stop
// item animation) goes through here, so each kind's widget plugs in with one class.
//
// Kinds whose widget is not built yet get TComponentWidget itself: a plain view that paints
// nothing of its own and keeps only the no-paint flag.
#include "console/core/Misc.h"

#include <QCursor>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zt {

class TALChart;
class TALChartModel;

class TComponentWidget {
public:
    // Mouse presses, releases and moves on the view: the view, button, modifiers, the point
    // in the view and on the screen.
    using TMouseHandler = std::function<void(QWidget*, Qt::MouseButton, Qt::KeyboardModifiers,
                                             QPoint, QPoint)>;

    // A kind given no view makes it at the first View() (MakeView).
    TComponentWidget(TComponentKind kind, QWidget* view);
    virtual ~TComponentWidget();
    TComponentWidget(const TComponentWidget&) = delete;
    TComponentWidget& operator=(const TComponentWidget&) = delete;

    TComponentKind Kind() const { return kind_; }
    // GUI thread. Null once a parent that went first took the view with it.
    QWidget* View() const;
    bool ViewMade() const { return viewMade_; }
    // GUI thread: the view if it was made, else null: what only brings a view on screen up to
    // date (a paint, a size read) has nothing to do for a view never made.
    QWidget* MadeView() const { return viewMade_ ? view_.data() : nullptr; }
    // GUI thread: the view was made and a parent that went first took it with it.
    bool ViewGone() const { return viewMade_ && !view_; }
    // Any thread: expires with the widget, so work queued for the GUI thread can tell whether
    // the widget (and its holder) is still there without its view, which may not be made.
    std::weak_ptr<const void> Liveness() const { return alive_; }

    // Any thread: the widget's own painting is off while values change.
    virtual void SetNoPaint(bool noPaint) { noPaint_ = noPaint; }
    bool NoPaint() const { return noPaint_; }
    // GUI thread: the kind's repaint routine (from the state model).
    virtual void Repaint();
    // GUI thread: the refresh cycle's repaint: what would come out the same as the last paint
    // is not painted again. Kinds that cannot tell repaint.
    virtual void RepaintChanged() { Repaint(); }
    // GUI thread: the kind's layout after a resize or changed rows and items.
    virtual void UpdateLayout();
    // GUI thread: a table sorts on header clicks only outside design mode.
    virtual void SetDesignMode(bool /*designMode*/) {}
    // A press that sorted a table (its header) opens no balloon.
    virtual bool HeaderClicked() const { return false; }
    // Spinner and bouncer items: animation threads run only while the page is shown.
    virtual void SuspendItemAnimation() {}
    virtual void ResumeItemAnimation() {}
    // Stops the items' animation threads (StopComponentTimerThreads runs it in a worker).
    virtual void StopTimerThreads() {}
    // GUI thread: animated items render their frames again and apply what other threads only
    // flagged on them (after their properties changed).
    virtual void ReflowItems() {}
    virtual void SetCursor(const QCursor& cursor);
    // Routes the view's mouse events to the handlers (replacing earlier ones).
    virtual void SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move);
    // GUI thread: the view sits in a component frame from now on.
    void Hosted();

protected:
    // The view of a kind constructed without one, made at its first use: a page set's widgets
    // are mostly read and never shown, and some views (a table's scroll area) cost far more
    // to make than their state.
    virtual QWidget* MakeView() { return nullptr; }

    TMouseHandler down_, up_, move_;
    // The view's child widgets (now and later ones) are routed too: their presses end there
    // (item widgets' items), so the view never sees them.
    void RouteChildMouse();

private:
    class TMouseFilter;
    void InstallMouseFilter();
    bool routeChildren_ = false;
    bool filterRouted_ = false; // the handlers reach the view through the filter
    bool hosted_ = false;
    const TComponentKind kind_;
    QPointer<QWidget> view_; // owned (deleted with the adaptor unless its parent went first)
    bool viewMade_;
    std::optional<QCursor> cursor_; // set before the view was made
    std::unique_ptr<QObject> filter_;
    std::atomic<bool> noPaint_{false};
    const std::shared_ptr<const void> alive_ = std::make_shared<char>();
};

// The line chart: TALChart over its model; its own press handling leaves the legend alone. The
// chart is made when the widget first goes into a frame: the model holds all it shows.
class TChartComponentWidget final : public TComponentWidget {
public:
    TChartComponentWidget();
    // GUI thread: the chart, made at the first call.
    TALChart& Chart() const;
    TALChartModel& Model() const { return *model_; }
    // Any thread: the chart's width; one never made has the width a new chart has, one gone none.
    int Width() const;
    void SetNoPaint(bool noPaint) override; // the chart paints while PaintEnabled
    void Repaint() override;
    void UpdateLayout() override { Repaint(); }
    void SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move) override;

protected:
    QWidget* MakeView() override;

private:
    void RouteMouseTo(TALChart& chart);

    std::shared_ptr<TALChartModel> model_;
};

// GUI thread: the widget of the kind (ckNone gets none).
std::unique_ptr<TComponentWidget> MakeComponentWidget(TComponentKind kind);

} // namespace zt
