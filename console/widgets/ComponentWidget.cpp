#include "console/widgets/ComponentWidget.h"

#include "console/widgets/ALChart.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/ItemFuncts.h"
#include "console/widgets/LabelFuncts.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/TextFuncts.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QThread>

namespace zt {

// Hands the view's mouse events to the adaptor's handlers and lets the view have them too.
class TComponentWidget::TMouseFilter final : public QObject {
public:
    explicit TMouseFilter(TComponentWidget& owner) : owner_(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::ChildAdded && owner_.routeChildren_ && watched == owner_.view_) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseMove)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* view = qobject_cast<QWidget*>(watched);
        if (owner_.routeChildren_ && view == owner_.view_ && view->childAt(mouse->position().toPoint()))
            return false; // passed on by the child under it, which had it already
        const TMouseHandler& handler = type == QEvent::MouseButtonPress     ? owner_.down_
                                       : type == QEvent::MouseButtonRelease ? owner_.up_
                                                                            : owner_.move_;
        if (handler)
            handler(view, mouse->button(), mouse->modifiers(), mouse->position().toPoint(),
                    mouse->globalPosition().toPoint());
        return false;
    }

private:
    TComponentWidget& owner_;
};

TComponentWidget::TComponentWidget(TComponentKind kind, QWidget* view)
    : kind_(kind), view_(view), viewMade_(view != nullptr) {}

QWidget* TComponentWidget::View() const {
    if (!viewMade_) {
        auto& self = const_cast<TComponentWidget&>(*this); // made once, as if made with the adaptor
        self.viewMade_ = true;
        self.view_ = self.MakeView();
        if (view_ && cursor_)
            view_->setCursor(*cursor_);
    }
    return view_;
}

TComponentWidget::~TComponentWidget() {
    if (view_ && filter_)
        view_->removeEventFilter(filter_.get());
    delete view_;
}

void TComponentWidget::Repaint() {
    if (view_)
        view_->update();
}

void TComponentWidget::UpdateLayout() {
    if (view_)
        view_->update();
}

void TComponentWidget::SetCursor(const QCursor& cursor) {
    if (!viewMade_)
        cursor_ = cursor;
    else if (view_)
        view_->setCursor(cursor);
}

void TComponentWidget::SetMouseHandlers(TMouseHandler down, TMouseHandler up, TMouseHandler move) {
    down_ = std::move(down);
    up_ = std::move(up);
    move_ = std::move(move);
    filterRouted_ = true;
    InstallMouseFilter();
}

void TComponentWidget::Hosted() {
    hosted_ = true;
    InstallMouseFilter();
}

// A view is pressed only inside a component frame: the filter waits for the first hosting, which
// the widgets of a page set's pages never shown never see.
void TComponentWidget::InstallMouseFilter() {
    if (filter_ || !filterRouted_ || !hosted_ || !View())
        return;
    filter_ = std::make_unique<TMouseFilter>(*this);
    view_->installEventFilter(filter_.get());
    view_->setMouseTracking(true);
    if (routeChildren_)
        for (QWidget* child : view_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->installEventFilter(filter_.get());
}

void TComponentWidget::RouteChildMouse() {
    if (routeChildren_)
        return;
    routeChildren_ = true;
    if (filter_ && view_)
        for (QWidget* child : view_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->installEventFilter(filter_.get());
}

// ---- Chart ---------------------------------------------------------------------------------

TChartComponentWidget::TChartComponentWidget()
    : TComponentWidget(ckChart, nullptr), model_(TALChart::NewModel()) {}

QWidget* TChartComponentWidget::MakeView() {
    auto* chart = new TALChart(nullptr, model_);
    RouteMouseTo(*chart);
    return chart;
}

TALChart& TChartComponentWidget::Chart() const { return *static_cast<TALChart*>(View()); }

// Another thread reads the width the view last noted: a view may be made or go meanwhile. The
// GUI thread asks a live view itself, whose size a resize while hidden changes before it is noted.
int TChartComponentWidget::Width() const {
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        if (const QWidget* chart = MadeView())
            return chart->width();
    return model_->ViewWidth();
}

void TChartComponentWidget::SetNoPaint(bool noPaint) {
    TComponentWidget::SetNoPaint(noPaint);
    model_->SetPaintEnabled(!noPaint);
}

void TChartComponentWidget::Repaint() {
    if (auto* chart = static_cast<TALChart*>(MadeView()))
        chart->Paint();
}

void TChartComponentWidget::SetMouseHandlers(TMouseHandler down, TMouseHandler up,
                                             TMouseHandler move) {
    down_ = std::move(down);
    up_ = std::move(up);
    move_ = std::move(move);
    if (auto* chart = static_cast<TALChart*>(MadeView()))
        RouteMouseTo(*chart);
}

// The chart reports presses its legend did not take; it carries no modifiers, so they are
// read from the application.
void TChartComponentWidget::RouteMouseTo(TALChart& chart) {
    auto route = [&chart](const TMouseHandler& handler) {
        return [&chart, handler](Qt::MouseButton button, int x, int y) {
            if (handler)
                handler(&chart, button, QGuiApplication::keyboardModifiers(), QPoint(x, y),
                        chart.mapToGlobal(QPoint(x, y)));
        };
    };
    chart.OnMouseDown = route(down_);
    chart.OnMouseUp = route(up_);
    chart.OnMouseMove = route(move_);
}

// ---- Factory -------------------------------------------------------------------------------

std::unique_ptr<TComponentWidget> MakeComponentWidget(TComponentKind kind) {
    switch (kind) {
    case ckNone: return nullptr;
    case ckChart: return std::make_unique<TChartComponentWidget>();
    case ckText: return std::make_unique<TTextComponentWidget>();
    case ckTable: return std::make_unique<TGridComponentWidget>();
    case ckContainer:
    case ckSpinner:
    case ckBouncer:
    case ckGauge:
    case ckSpeedometer: return MakeItemComponentWidget(kind);
    case ckList: return std::make_unique<TListComponentWidget>();
    case ckLabel: return std::make_unique<TLabelComponentWidget>();
    case ckPanel: return std::make_unique<TPanelComponentWidget>();
    // Each kind's widget takes its case here as it is built.
    default: return std::make_unique<TComponentWidget>(kind, new QWidget);
    }
}

} // namespace zt
