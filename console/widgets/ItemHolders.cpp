/*
 * Keeps the item widgets of one component (containers, gauges, needle gauges, spinner and bouncer
 * views) in one QWidget, tiles them side by side or stacked, and hands the holder's own settings
 * down to each item as it is added or taken back. The item and spare lists are guarded by
 * listMutex_, so counts and items can be read from any thread, while adding, removing and most
 * setters check that they run in the holder's own thread. Removed items are kept as spares and
 * reset for reuse; they are deleted only by FreeSpares or the destructor. Layout is put off while
 * the holder is hidden and runs on show or resize. The animated holders also show, hide, resize
 * and service their items, and stop the items' timer threads within a time limit.
 */
#include "console/widgets/ItemHolders.h"

#include "console/core/ProgramLocks.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ItemAccess.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace zt {

namespace {

// Starts as stopSleep_, so StopThread waits in real time between its polls.
void RealSleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// ---- What differs between the item kinds ----------------------------------------------------

bool ItemShown(TMonItemView& item) { return !item.isHidden(); }
// For the animated kinds, visibility is read from the animated item, not from the view widget.
bool ItemShown(TAnimatedItemView& view) { return view.Item().Visible(); }

// The plain kinds use the widget's own Qt visibility.
void ShowItem(TMonItemView& item, bool show) { item.setVisible(show); }
// Through the item's own Visible, which runs or stops its animation; the view follows at once.
void ShowItem(TAnimatedItemView& view, bool show) { view.ShowNow(show); }

// A spare taken back starts as a fresh item would (the view and its model stay the same).
void ResetModel(TMonContainerModel& model) {
    // A default-built props value supplies every fresh setting, so a spare taken back keeps none
    // of its former range, text, colour or InstanceKey; the key matters because items are matched
    // to instances by it.
    const TMonContainerProps fresh;
    model.SetMin(fresh.Min);
    model.SetMax(fresh.Max);
    model.SetPosition(fresh.Position);
    model.SetText(fresh.Text);
    model.SetTextHeight(fresh.TextHeight);
    model.SetTemplateHeight(fresh.TemplateHeight);
    model.SetEnabled(fresh.Enabled);
    model.SetColor(fresh.Color);
    model.SetInstanceKey(fresh.InstanceKey);
}

// Same reset as the container's, with the gauge's extra fields (min/max text height, number
// format, orientation) included.
void ResetModel(TMonGaugeModel& model) {
    const TMonGaugeProps fresh;
    model.SetMin(fresh.Min);
    model.SetMax(fresh.Max);
    model.SetPosition(fresh.Position);
    model.SetColor(fresh.Color);
    model.SetTextHeight(fresh.TextHeight);
    model.SetMinMaxTextHeight(fresh.MinMaxTextHeight);
    model.SetTemplateHeight(fresh.TemplateHeight);
    model.SetEnabled(fresh.Enabled);
    model.SetText(fresh.Text);
    model.SetPosText(fresh.PosText);
    model.SetMinMaxDecFormat(fresh.MinMaxDecFormat);
    model.SetVertical(fresh.Vertical);
    model.SetInstanceKey(fresh.InstanceKey);
}

// The needle gauge's fields, reset the same way.
void ResetModel(TMonGauge2Model& model) {
    const TMonGauge2Props fresh;
    model.SetMin(fresh.Min);
    model.SetMax(fresh.Max);
    model.SetPosition(fresh.Position);
    model.SetColor(fresh.Color);
    model.SetTextHeight(fresh.TextHeight);
    model.SetTemplateHeight(fresh.TemplateHeight);
    model.SetEnabled(fresh.Enabled);
    model.SetText(fresh.Text);
    model.SetPosText(fresh.PosText);
    model.SetInstanceKey(fresh.InstanceKey);
}

void ResetItem(TMonContainer& item) { ResetModel(item.Model()); }
void ResetItem(TMonGauge& item) { ResetModel(item.Model()); }
void ResetItem(TMonGauge2& item) { ResetModel(item.Model()); }
// The spinner and bouncer reset through their animated item, to the fresh colour; the bouncer's
// position text is cleared as well.
void ResetItem(TMonSpinnerView& view) { view.Spinner().ResetPublished(TMonSpinner::FreshColor); }
void ResetItem(TMonBouncerView& view) {
    view.Bouncer().ResetPublished(TMonBouncer::FreshColor);
    view.Bouncer().SetPosText({});
}

// Copies the rectangle of the page under the item into its bitmap; black where none lies.
void CopyPageUnder(const TBitmap32* page, QPoint at, TBitmap32& bitmap) {
    // Cleared first, so an absent or empty page leaves the bitmap black.
    bitmap.Clear(clBlack32);
    if (page == nullptr || page->Empty())
        return;
    QPainter painter(&bitmap.Image());
    // Source mode: the page's pixels replace the bitmap's, alpha included, instead of blending
    // over the black.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, page->Image().copy(QRect(at, QSize(bitmap.Width(), bitmap.Height()))));
}

} // namespace

// ---- TItemHolder -----------------------------------------------------------------------------

template <typename TItem>
TItemHolder<TItem>::TItemHolder(QWidget* parent, std::shared_ptr<IAnimationClock> clock)
    : QWidget(parent), clock_(std::move(clock)) {
    // The items cover the whole area: nothing is erased or drawn under them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Tracking on, so moves reach OnMouseMove with no button held.
    setMouseTracking(true);
}

template <typename TItem>
TItemHolder<TItem>::~TItemHolder() {
    // The list is swapped out under the lock and the items are deleted outside it, last added
    // first; matched_ is cleared so it keeps no pointers to deleted items.
    std::vector<TItem*> items;
    {
        std::lock_guard lock(listMutex_);
        items.swap(items_);
    }
    matched_.clear();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if constexpr (IsAnimatedItem<TItem>) {
            // An item kept alive elsewhere must not reach back into this holder.
            (*it)->Item().SetBackgroundSource(nullptr);
            (*it)->Item().SetInFrame(false);
        }
        delete *it;
    }
    // Spares are deleted too, under the program's widget item lock (see FreeSpares).
    FreeSpares();
}

template <typename TItem>
void TItemHolder<TItem>::CheckGuiThread(const char* operation) const {
    // The holder's thread is the thread its QObject lives in; any other caller gets a logic_error
    // naming the operation.
    if (QThread::currentThread() != thread())
        throw std::logic_error(std::string("Item holder: ") + operation + " runs in the GUI thread only.");
}

template <typename TItem>
TItem& TItemHolder<TItem>::Item(int index) const {
    // Locked so a reader in another thread sees a whole list; the reference outlives the lock, and
    // an item removed later stays alive as a spare until FreeSpares deletes it.
    std::lock_guard lock(listMutex_);
    if (index < 0 || index >= int(items_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[size_t(index)];
}

template <typename TItem>
int TItemHolder<TItem>::ItemCount() const {
    std::lock_guard lock(listMutex_);
    return int(items_.size());
}

template <typename TItem>
int TItemHolder<TItem>::SpareCount() const {
    std::lock_guard lock(listMutex_);
    return int(spares_.size());
}

template <typename TItem>
std::vector<std::shared_ptr<TAnimatedItem>> TItemHolder<TItem>::AnimatedItems() const {
    std::vector<std::shared_ptr<TAnimatedItem>> items;
    if constexpr (IsAnimatedItem<TItem>) {
        std::lock_guard lock(listMutex_);
        for (TItem* view : items_)
            items.push_back(view->SharedItem());
    }
    return items;
}

template <typename TItem>
TItem* TItemHolder<TItem>::NewItem() {
    // Spinner and bouncer views each get a new animated item on the holder's clock; the other
    // kinds are built straight on the holder.
    TItem* item;
    if constexpr (std::is_same_v<TItem, TMonSpinnerView>)
        item = new TMonSpinnerView(this, std::make_shared<TMonSpinner>(clock_));
    else if constexpr (std::is_same_v<TItem, TMonBouncerView>)
        item = new TMonBouncerView(this, std::make_shared<TMonBouncer>(clock_));
    else
        item = new TItem(this);
    item->setMouseTracking(true);
    // The item's handlers look up the holder's handler at call time, so a handler set after the
    // item was made still gets its events.
    item->OnMouseDown = [this](Qt::MouseButton button, int x, int y) {
        if (OnMouseDown)
            OnMouseDown(button, x, y);
    };
    item->OnMouseUp = [this](Qt::MouseButton button, int x, int y) {
        if (OnMouseUp)
            OnMouseUp(button, x, y);
    };
    item->OnMouseMove = [this](Qt::MouseButton button, int x, int y) {
        if (OnMouseMove)
            OnMouseMove(button, x, y);
    };
    // An animated item pulls the page under its current position through CopyPageUnder each time
    // it asks; a plain item takes the holder's frame-only flag at creation.
    if constexpr (IsAnimatedItem<TItem>)
        item->Item().SetBackgroundSource([this, item](TBitmap32& bitmap) {
            CopyPageUnder(pageBackground_ ? pageBackground_() : nullptr, item->pos(), bitmap);
        });
    else
        item->SetShownInFrameOnly(shownInFrameOnly_);
    return item;
}

template <typename TItem>
void TItemHolder<TItem>::AddFirstItem(TFirstItem first) {
    // Leave adds nothing; otherwise one hidden item is appended directly, without spares, settings
    // hand-down or layout.
    if (first == TFirstItem::Leave)
        return;
    TItem* item = NewItem();
    ShowItem(*item, false);
    if constexpr (IsAnimatedItem<TItem>)
        SetItemEnabled(*item, false); // the others start disabled by their own defaults
    std::lock_guard lock(listMutex_);
    items_.push_back(item);
}

template <typename TItem>
void TItemHolder<TItem>::ResetSpare(TItem& item) {
    // Painting is switched off before the reset; HandSettingsDown then sets the holder's own
    // no-paint value.
    SetItemNoPaint(item, true);
    ResetItem(item);
}

template <typename TItem>
void TItemHolder<TItem>::HandSettingsDown(TItem& item) {
    // Brings a new or taken-back item to the holder's current settings, so an item added after
    // SetTextHeight and the like matches the others; the font is handed down only when one was set
    // on the holder itself (WA_SetFont).
    SetItemTextHeight(item, textHeight_);
    if constexpr (std::is_same_v<TItem, TMonGauge>)
        item.Model().SetMinMaxTextHeight(minMaxTextHeight_);
    SetItemTemplateHeight(item, ItemTemplateHeight());
    SetItemNoPaint(item, noPaint_);
    if constexpr (IsAnimatedItem<TItem>)
        item.Item().SetInFrame(static_cast<bool>(pageBackground_));
    else
        item.SetPageBackground(pageBackground_);
    if (testAttribute(Qt::WA_SetFont))
        ApplyFont(item);
}

template <typename TItem>
int TItemHolder<TItem>::AddItemEnabled(bool enabled) {
    // The last spare is reused before any new item is made; the lock is taken only around the list
    // changes, not while the item's widget is being set up.
    CheckGuiThread("AddItem");
    TItem* item = nullptr;
    {
        std::lock_guard lock(listMutex_);
        if (!spares_.empty()) {
            item = spares_.back();
            spares_.pop_back();
        }
    }
    if (item != nullptr)
        ResetSpare(*item);
    else
        item = NewItem();
    // The item stays hidden until Layout shows it at its tiled place.
    ShowItem(*item, false);
    HandSettingsDown(*item);
    SetItemEnabled(*item, enabled);
    int index;
    {
        std::lock_guard lock(listMutex_);
        items_.push_back(item);
        // The new item is always last: with two items, the returned index is 2.
        index = int(items_.size()) - 1;
    }
    // With painting off, the holder is neither laid out nor updated here.
    if (!noPaint_) {
        LayoutWhenShown();
        update();
    }
    return index;
}

template <typename TItem>
void TItemHolder<TItem>::RemoveItem(int index) {
    // Item(index) throws out_of_range before anything changes.
    CheckGuiThread("RemoveItem");
    TItem* item = &Item(index);
    ShowItem(*item, false);
    {
        std::lock_guard lock(listMutex_);
        // Later items move down one place: removing index 1 of 3 makes the former item 2 index 1.
        // The item itself is kept as a spare, not deleted.
        items_.erase(items_.begin() + index);
        spares_.push_back(item);
    }
    if (!noPaint_) {
        LayoutWhenShown();
        update();
    }
}

template <typename TItem>
void TItemHolder<TItem>::FreeSpareItems() {
    CheckGuiThread("FreeSpareItems");
    FreeSpares();
}

template <typename TItem>
void TItemHolder<TItem>::FreeSpares() {
    // Deletion runs under the program-wide widget item lock; the spares are swapped out under
    // listMutex_ and deleted outside it.
    const auto hold = HoldProgramLock(&ProgramLocks::WidgetItemLock);
    std::vector<TItem*> spares;
    {
        std::lock_guard lock(listMutex_);
        spares.swap(spares_);
    }
    for (auto it = spares.rbegin(); it != spares.rend(); ++it) {
        if constexpr (IsAnimatedItem<TItem>) {
            (*it)->Item().SetBackgroundSource(nullptr);
            (*it)->Item().SetInFrame(false);
        }
        delete *it;
    }
}

template <typename TItem>
int TItemHolder<TItem>::ItemTemplateHeight() const {
    // The source is asked only when it is set and the holder is on stage; otherwise 1000 is used.
    return templateHeight_ && TVisualComponent::OnStage(this) ? templateHeight_() : 1000;
}

template <typename TItem>
void TItemHolder<TItem>::SetVertical(bool vertical) {
    CheckGuiThread("Vertical");
    // Animated kinds return early when the orientation is unchanged; containers always lay out
    // again; gauges lay out at once, and only with painting on and the holder on stage.
    if constexpr (IsAnimatedItem<TItem>) {
        if (vertical == vertical_)
            return;
        vertical_ = vertical;
        LayoutWhenShown();
    } else if constexpr (std::is_same_v<TItem, TMonContainer>) {
        vertical_ = vertical;
        LayoutWhenShown();
    } else {
        vertical_ = vertical;
        if (!noPaint_ && TVisualComponent::OnStage(this))
            Layout();
    }
}

template <typename TItem>
void TItemHolder<TItem>::SetNoPaint(bool noPaint) {
    CheckGuiThread("NoPaint");
    // The value is stored for items added later; existing items are switched while the list lock
    // is held.
    noPaint_ = noPaint;
    std::lock_guard lock(listMutex_);
    for (TItem* item : items_)
        SetItemNoPaint(*item, noPaint);
}

template <typename TItem>
void TItemHolder<TItem>::SetTextHeight(int height) {
    CheckGuiThread("TextHeight");
    // Stored so HandSettingsDown gives later items the same height.
    textHeight_ = height;
    for (int i = 0; i < ItemCount(); ++i)
        SetItemTextHeight(Item(i), height);
}

template <typename TItem>
void TItemHolder<TItem>::SetTemplateHeightSource(std::function<int()> source) {
    templateHeight_ = std::move(source);
}

template <typename TItem>
void TItemHolder<TItem>::SetShownInFrameOnly() {
    // Only ever switched on; spares are set too, so one taken back carries the flag, and NewItem
    // passes it to new items. Animated kinds only store it.
    shownInFrameOnly_ = true;
    if constexpr (!IsAnimatedItem<TItem>) {
        std::lock_guard lock(listMutex_);
        for (TItem* item : items_)
            item->SetShownInFrameOnly(true);
        for (TItem* item : spares_)
            item->SetShownInFrameOnly(true);
    }
}

template <typename TItem>
void TItemHolder<TItem>::SetPageBackground(std::function<const TBitmap32*()> source) {
    CheckGuiThread("SetPageBackground");
    // A set source puts the animated items in frame; plain items get the source itself. Spares get
    // the current state from HandSettingsDown when taken back.
    pageBackground_ = std::move(source);
    for (int i = 0; i < ItemCount(); ++i) {
        TItem& item = Item(i);
        if constexpr (IsAnimatedItem<TItem>)
            item.Item().SetInFrame(static_cast<bool>(pageBackground_));
        else
            item.SetPageBackground(pageBackground_);
    }
}

// A set's open builds and rebuilds the items of every page while most pages are never shown:
// a hidden holder's items are tiled once, when it shows (after its resize, if it has one).
template <typename TItem>
void TItemHolder<TItem>::LayoutWhenShown() {
    if (isVisible())
        Layout();
    else
        layoutOwed_ = true;
}

template <typename TItem>
void TItemHolder<TItem>::Layout() {
    // Works on a copy of the list, so the lock is not held while widgets are resized.
    layoutOwed_ = false;
    std::vector<TItem*> items;
    {
        std::lock_guard lock(listMutex_);
        items = items_;
    }
    const int n = int(items.size());
    if (n == 0)
        return;
    const int templateHeight = ItemTemplateHeight();
    // Each item gets an equal share and the last also takes the remainder: width 100 with 3 items
    // gives x 0, 33, 66 and widths 33, 33, 34. With fewer pixels than items the step is 0.
    const int step = (vertical_ ? height() : width()) / n;
    std::vector<bool> repaint(size_t(n), false);
    int pos = 0;
    for (int i = 0; i < n; ++i) {
        TItem& item = *items[size_t(i)];
        SetItemTemplateHeight(item, templateHeight);
        QRect bounds = vertical_ ? QRect(0, pos, width(), step) : QRect(pos, 0, step, height());
        if (i == n - 1) {
            if (vertical_)
                bounds.setHeight(height() - pos);
            else
                bounds.setWidth(width() - pos);
        }
        // A picture is owed when the bounds change or the item is still hidden.
        repaint[size_t(i)] = item.geometry() != bounds || !ItemShown(item);
        // A hidden view hears of its new size only when shown, after the item it shows has
        // rendered its pictures (ShowItem) at the old one.
        if constexpr (IsAnimatedItem<TItem>)
            item.Item().SetSize(bounds.size());
        item.setGeometry(bounds);
        pos += step;
    }
    // Off stage, animated items stay hidden until a later Layout.
    if constexpr (IsAnimatedItem<TItem>) {
        if (!TVisualComponent::OnStage(this))
            return;
    }
    for (TItem* item : items)
        if (!ItemShown(*item))
            ShowItem(*item, true);
    // A painted item renders into a bitmap of its size: a new size or a freshly shown item
    // needs a new picture, unless the whole widget is about to be painted anyway (its frame
    // is being shown). The animated items render their frames again from their own resize.
    if constexpr (!IsAnimatedItem<TItem>) {
        if (!noPaint_ && !TVisualComponent::RepaintComing(this))
            for (int i = 0; i < n; ++i)
                if (repaint[size_t(i)])
                    items[size_t(i)]->Paint();
    }
}

template <typename TItem>
void TItemHolder<TItem>::PaintItems() {
    // Animated items paint through their animated item, plain items through their own Paint.
    CheckGuiThread("RepaintItems");
    for (int i = 0; i < ItemCount(); ++i)
        if constexpr (IsAnimatedItem<TItem>)
            Item(i).Item().Paint();
        else
            Item(i).Paint();
}

template <typename TItem>
void TItemHolder<TItem>::PaintChangedItems() {
    // A plain item repaints only when its painted state is out of date; animated items always
    // paint.
    CheckGuiThread("RepaintItems");
    for (int i = 0; i < ItemCount(); ++i)
        if constexpr (IsAnimatedItem<TItem>) {
            Item(i).Item().Paint();
        } else {
            TItem& item = Item(i);
            if (!item.PaintedStateCurrent())
                item.Paint();
        }
}

template <typename TItem>
void TItemHolder<TItem>::ApplyFont(TItem& item) {
    if constexpr (IsAnimatedItem<TItem>) {
        // Only the family and boldness come from the holder; the item keeps its own size and the
        // rest of its font.
        TFont32 face = item.Item().Font();
        face.Name = font().family().toStdString();
        face.Bold = font().bold();
        item.Item().SetFont(face);
    } else {
        QFont face = item.font();
        face.setFamily(font().family());
        face.setBold(font().bold());
        item.setFont(face);
    }
}

template <typename TItem>
void TItemHolder<TItem>::resizeEvent(QResizeEvent* event) {
    // A resize always lays out, visible or not, which also clears any owed layout.
    QWidget::resizeEvent(event);
    Layout();
}

template <typename TItem>
void TItemHolder<TItem>::showEvent(QShowEvent* event) {
    // Runs the layout put off while the holder was hidden.
    QWidget::showEvent(event);
    if (layoutOwed_)
        Layout();
}

template <typename TItem>
void TItemHolder<TItem>::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A font change on the holder reaches every current item; later items get it from
    // HandSettingsDown.
    if (event->type() != QEvent::FontChange)
        return;
    for (int i = 0; i < ItemCount(); ++i)
        ApplyFont(Item(i));
}

template <typename TItem>
void TItemHolder<TItem>::paintEvent(QPaintEvent*) {
    // Nothing of the holder's own shows: the items cover it.
}

// A press on an item reaches the holder's handler through the item; one on the bare holder
// (no items, or a remainder of zero-sized items) with the holder's coordinates. Either way the
// event ends here, as the item's would.
template <typename TItem>
void TItemHolder<TItem>::ForwardOwnMouse(const THolderMouseEvent& handler, QMouseEvent* event) {
    // childAt finds a visible item under the point; only the bare holder's own area calls the
    // handler here.
    const QPoint at = event->position().toPoint();
    if (childAt(at) == nullptr && handler)
        handler(event->button(), at.x(), at.y());
    event->accept();
}

template <typename TItem>
void TItemHolder<TItem>::mousePressEvent(QMouseEvent* event) {
    ForwardOwnMouse(OnMouseDown, event);
}

template <typename TItem>
void TItemHolder<TItem>::mouseReleaseEvent(QMouseEvent* event) {
    ForwardOwnMouse(OnMouseUp, event);
}

template <typename TItem>
void TItemHolder<TItem>::mouseMoveEvent(QMouseEvent* event) {
    ForwardOwnMouse(OnMouseMove, event);
}

// ---- Container, gauge, needle gauge ----------------------------------------------------------

TMonContainerHolder::TMonContainerHolder(QWidget* parent, TFirstItem first) : TItemHolder(parent, nullptr) {
    // The plain kinds need no animation clock; the first item depends on the caller's TFirstItem.
    AddFirstItem(first);
}

TMonGaugeHolder::TMonGaugeHolder(QWidget* parent, TFirstItem first) : TItemHolder(parent, nullptr) {
    AddFirstItem(first);
}

void TMonGaugeHolder::SetMinMaxTextHeight(int height) {
    // Stored so HandSettingsDown gives later gauges the same height.
    CheckGuiThread("MinMaxTextHeight");
    minMaxTextHeight_ = height;
    for (int i = 0; i < ItemCount(); ++i)
        Item(i).Model().SetMinMaxTextHeight(height);
}

TMonGauge2Holder::TMonGauge2Holder(QWidget* parent, TFirstItem first) : TItemHolder(parent, nullptr) {
    AddFirstItem(first);
}

// ---- Spinner, bouncer ------------------------------------------------------------------------

template <typename TView>
TAnimatedItemHolder<TView>::TAnimatedItemHolder(QWidget* parent, std::shared_ptr<IAnimationClock> clock,
                                                std::chrono::milliseconds stopLimit)
    : TItemHolder<TView>(parent, std::move(clock)), stopLimit_(stopLimit), stopSleep_(RealSleep) {}

template <typename TView>
void TAnimatedItemHolder<TView>::ShowItems() {
    this->CheckGuiThread("ShowItems");
    // Items are shown from last to first; HideItems walks the same way.
    for (int i = this->ItemCount() - 1; i >= 0; --i)
        ShowItem(this->Item(i), true);
}

template <typename TView>
void TAnimatedItemHolder<TView>::HideItems() {
    this->CheckGuiThread("HideItems");
    for (int i = this->ItemCount() - 1; i >= 0; --i)
        ShowItem(this->Item(i), false);
}

template <typename TView>
void TAnimatedItemHolder<TView>::ResizeItems() {
    this->CheckGuiThread("ResizeItems");
    // Each animated item resizes itself to the size Layout gave it.
    for (int i = 0; i < this->ItemCount(); ++i)
        this->Item(i).Item().Resize();
}

template <typename TView>
void TAnimatedItemHolder<TView>::ApplyPendingChanges() {
    this->CheckGuiThread("ApplyPendingChanges");
    // For each item from last to first, pending changes are applied, then the view is serviced at
    // once.
    for (int i = this->ItemCount() - 1; i >= 0; --i) {
        TView& view = this->Item(i);
        // The spinner renders its caption first: binders may have changed it without a render.
        if constexpr (std::is_same_v<TView, TMonSpinnerView>)
            view.Spinner().RenderText();
        view.Item().ApplyPending();
        view.ServiceNow();
    }
}

template <typename TView>
bool TAnimatedItemHolder<TView>::StopThread(TTimerThread& thread) {
    // Terminate asks the thread to stop; Done is polled every StopPollStep until it finishes, then
    // WaitFor waits for it. E.g. with a 100 ms limit and 10 ms steps, the last poll comes at 110
    // ms elapsed and false is returned.
    thread.Terminate();
    for (std::chrono::milliseconds elapsed{0};;) {
        if (thread.Done()) {
            thread.WaitFor();
            return true;
        }
        if (elapsed > stopLimit_)
            return false;
        stopSleep_(StopPollStep);
        elapsed += StopPollStep;
    }
}

template <typename TView>
int TAnimatedItemHolder<TView>::StopTimerThreads() {
    // Counts the threads that did not stop within the limit; works on the AnimatedItems copy, so
    // the list lock is not held while waiting.
    int left = 0;
    for (const std::shared_ptr<TAnimatedItem>& item : this->AnimatedItems())
        if (!StopThread(item->TimerThread()))
            ++left;
    return left;
}

TMonSpinnerHolder::TMonSpinnerHolder(QWidget* parent, std::shared_ptr<IAnimationClock> clock, TFirstItem first)
    : TAnimatedItemHolder(parent, std::move(clock), StopLimit) {
    AddFirstItem(first);
}

TMonBouncerHolder::TMonBouncerHolder(QWidget* parent, std::shared_ptr<IAnimationClock> clock, TFirstItem first)
    : TAnimatedItemHolder(parent, std::move(clock), StopLimit) {
    AddFirstItem(first);
}

// Explicit instantiations of the five item kinds and the two animated holders, so the template
// bodies in this file serve the other files.
template class TItemHolder<TMonContainer>;
template class TItemHolder<TMonGauge>;
template class TItemHolder<TMonGauge2>;
template class TItemHolder<TMonSpinnerView>;
template class TItemHolder<TMonBouncerView>;
template class TAnimatedItemHolder<TMonSpinnerView>;
template class TAnimatedItemHolder<TMonBouncerView>;

} // namespace zt
