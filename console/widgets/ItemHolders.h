#pragma once
// The item holders: the controls that a component frame holds for the container, spinner,
// bouncer, gauge and needle gauge widgets, each showing one item per shown value. A holder owns
// its items, tiles them over its area (stacked or side by side, the last item taking the
// remainder of the integer division), forwards their mouse events, hands its widget-wide
// settings (text heights, NoPaint, template height, page background, font) down to them, and
// keeps the items it no longer shows in a spare pool.
//
// The spare pool: RemoveItem hides an item and moves it to the spares; AddItem takes the most
// recently removed spare back (reset to a fresh item's state) before it creates a new one, so
// instances coming and going on an "<All Instances>" widget never pile up items, bitmaps and
// animation threads. Spares are freed with the holder, holding WidgetItemLock.
//
// Threads: items are added, removed and laid out, and the setters run, in the GUI thread only
// (they throw std::logic_error elsewhere). Binders in the refresh thread reach items through
// Item and ItemCount and write only the items' thread-safe state (their models); the list they
// read is guarded, and an item is never freed while the holder lives. StopTimerThreads runs in
// the thread that stops a spinner or bouncer component before it is freed.
#include "console/widgets/MonBouncer.h"
#include "console/widgets/MonContainer.h"
#include "console/widgets/MonGauge.h"
#include "console/widgets/MonSpinner.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zt {

// A holder starts with one disabled item, or empty when its owner builds the items itself (a
// component's items wait for its page's first show).
enum class TFirstItem { Add, Leave };

// Mouse button and the item's own coordinates, unchanged (the holder's own when the press is
// on the holder where no item lies).
using THolderMouseEvent = std::function<void(Qt::MouseButton, int, int)>;

template <typename TItem>
class TItemHolder : public QWidget {
public:
    ~TItemHolder() override;
    TItemHolder(const TItemHolder&) = delete;
    TItemHolder& operator=(const TItemHolder&) = delete;

    // Any thread. A wrong index throws std::out_of_range.
    TItem& Item(int index) const;
    int ItemCount() const;
    int SpareCount() const;

    // Hides the item and moves it to the spares; lays out unless NoPaint is set.
    void RemoveItem(int index);
    // Frees every spare, last first, holding WidgetItemLock.
    void FreeSpareItems();
    // The page canvas height while the holder sits in a component frame, else 1000.
    int ItemTemplateHeight() const;
    // The binders' scratch list of items matched to instances in one "<All Instances>" pass.
    std::vector<TItem*>& MatchedItems() { return matched_; }

    bool Vertical() const { return vertical_; }
    void SetVertical(bool vertical);
    // Suspends the items' painting and the layout after adding or removing an item.
    bool NoPaint() const { return noPaint_; }
    void SetNoPaint(bool noPaint);
    // In 1/500 of the template height; handed to every item.
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int height);

    // What the component frame gives: the page canvas height (unset: no frame) and its copy of
    // the page under the holder (the items copy the rectangle under them from it).
    void SetTemplateHeightSource(std::function<int()> source);
    // The holder of a component: its painted items paint only while it sits in the component's
    // frame (a holder on its own paints wherever it is).
    void SetShownInFrameOnly();
    void SetPageBackground(std::function<const TBitmap32*()> source);

    THolderMouseEvent OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    TItemHolder(QWidget* parent, std::shared_ptr<IAnimationClock> clock);

    // The holder's one disabled item to start with (TFirstItem::Add).
    void AddFirstItem(TFirstItem first);
    // A spare taken back or a new item: hidden, disabled (enabled only when asked), the
    // holder's settings handed down, appended; laid out unless NoPaint. Its index.
    int AddItemEnabled(bool enabled);
    // Tiles the items and shows the hidden ones; re-renders painted items whose size changed
    // unless NoPaint is set.
    void Layout();
    // Layout now while the holder is visible, else at its showing.
    void LayoutWhenShown();
    void PaintItems();
    // The refresh cycle's repaint: only the items whose picture would come out different.
    void PaintChangedItems();
    void CheckGuiThread(const char* operation) const;
    // Copies of the animated items (any thread).
    std::vector<std::shared_ptr<TAnimatedItem>> AnimatedItems() const;

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    int minMaxTextHeight_ = 10; // gauge items only

private:
    TItem* NewItem();
    void ResetSpare(TItem& item);
    void FreeSpares();
    void HandSettingsDown(TItem& item);
    void ApplyFont(TItem& item);
    void ForwardOwnMouse(const THolderMouseEvent& handler, QMouseEvent* event);

    std::shared_ptr<IAnimationClock> clock_;
    mutable std::mutex listMutex_; // items_ and spares_ (read from other threads)
    std::vector<TItem*> items_;
    std::vector<TItem*> spares_;
    std::vector<TItem*> matched_;
    bool vertical_ = false;
    bool noPaint_ = false;
    bool shownInFrameOnly_ = false;
    bool layoutOwed_ = false; // items added, removed or turned while hidden
    int textHeight_ = 12;
    std::function<int()> templateHeight_;
    std::function<const TBitmap32*()> pageBackground_;
};

// ---- Container, gauge, needle gauge ----------------------------------------------------------

class TMonContainerHolder final : public TItemHolder<TMonContainer> {
public:
    explicit TMonContainerHolder(QWidget* parent = nullptr, TFirstItem first = TFirstItem::Add);
    int AddItem(bool enabled) { return AddItemEnabled(enabled); }
    // Every item renders at once, first to last.
    void RepaintItems() { PaintItems(); }
    void RepaintChangedItems() { PaintChangedItems(); }
};

class TMonGaugeHolder final : public TItemHolder<TMonGauge> {
public:
    explicit TMonGaugeHolder(QWidget* parent = nullptr, TFirstItem first = TFirstItem::Add);
    int AddItem() { return AddItemEnabled(false); }
    void RepaintItems() { PaintItems(); }
    void RepaintChangedItems() { PaintChangedItems(); }
    // The height of the items' bound captions, handed to every item.
    int MinMaxTextHeight() const { return minMaxTextHeight_; }
    void SetMinMaxTextHeight(int height);
};

class TMonGauge2Holder final : public TItemHolder<TMonGauge2> {
public:
    explicit TMonGauge2Holder(QWidget* parent = nullptr, TFirstItem first = TFirstItem::Add);
    int AddItem() { return AddItemEnabled(false); }
    void RepaintItems() { PaintItems(); }
    void RepaintChangedItems() { PaintChangedItems(); }
};

// ---- Spinner, bouncer ------------------------------------------------------------------------

template <typename TView>
class TAnimatedItemHolder : public TItemHolder<TView> {
public:
    static constexpr std::chrono::milliseconds StopPollStep{30};

    int AddItem() { return this->AddItemEnabled(false); }
    // The items' own visibility, last first: the animations run only while the page is shown.
    void ShowItems();
    void HideItems();
    // Every item renders its frames again, first to last (GUI thread).
    void ResizeItems();
    // GUI thread: every item, last first, applies what other threads only flagged on it.
    void ApplyPendingChanges();
    // Any thread but the GUI thread: terminates every item's animation thread and waits for it
    // to finish, polling every 30 ms up to the kind's limit. A thread still busy after the
    // limit is left (no thread can be killed here); the item's destructor waits for it at the
    // holder's destruction. The number of threads left so.
    int StopTimerThreads();
    // The polls' sleep (tests pass one that does not wait).
    void SetStopSleep(std::function<void(std::chrono::milliseconds)> sleep) { stopSleep_ = std::move(sleep); }

protected:
    TAnimatedItemHolder(QWidget* parent, std::shared_ptr<IAnimationClock> clock, std::chrono::milliseconds stopLimit);

private:
    bool StopThread(TTimerThread& thread);

    const std::chrono::milliseconds stopLimit_;
    std::function<void(std::chrono::milliseconds)> stopSleep_;
};

class TMonSpinnerHolder final : public TAnimatedItemHolder<TMonSpinnerView> {
public:
    static constexpr std::chrono::milliseconds StopLimit{1000};
    explicit TMonSpinnerHolder(QWidget* parent = nullptr, std::shared_ptr<IAnimationClock> clock = nullptr,
                               TFirstItem first = TFirstItem::Add);
};

class TMonBouncerHolder final : public TAnimatedItemHolder<TMonBouncerView> {
public:
    static constexpr std::chrono::milliseconds StopLimit{1200};
    explicit TMonBouncerHolder(QWidget* parent = nullptr, std::shared_ptr<IAnimationClock> clock = nullptr,
                               TFirstItem first = TFirstItem::Add);
};

extern template class TItemHolder<TMonContainer>;
extern template class TItemHolder<TMonGauge>;
extern template class TItemHolder<TMonGauge2>;
extern template class TItemHolder<TMonSpinnerView>;
extern template class TItemHolder<TMonBouncerView>;
extern template class TAnimatedItemHolder<TMonSpinnerView>;
extern template class TAnimatedItemHolder<TMonBouncerView>;

} // namespace zt
