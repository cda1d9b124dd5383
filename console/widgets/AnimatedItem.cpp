/*
 * Holds the item state shared by the spinner and bouncer kinds, and the widget that shows one
 * item. Each published property is read and written under the state lock. Setters that affect the
 * animation thread read what they need under the lock, release it, and only then call the virtual
 * setter or the timer. Rendering that a non-GUI thread asks for is recorded as bits in deferred_.
 * The view is then asked, through the request function it installs, to queue one ServiceNow, which
 * runs RunDeferred, follows the item's visibility and repaints. The view paints a copy of the item
 * bitmap taken under FrameLock and feeds its own size back into the item on resize.
 */
#include "console/widgets/AnimatedItem.h"

#include "console/core/RegistrySettings.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace zt {

// Example: a template height of 1000 and a text height of 12 give 1000 x 12 / 500 = 24 pixels.
int ItemTextFontHeight(int templateHeight, int textHeight) {
    return RoundPixel(double(templateHeight) * textHeight / 500.0);
}

int ItemAntialiasLevel(bool smoothEdges, int fontHeight) { return smoothEdges && fontHeight >= 16 ? 1 : 0; }

// The maximum is applied first, so when min is above max the result is min: with min 50 and max
// 10, a value of 30 becomes 10 and then 50.
float LimitSpeed(float value, float minSpeed, float maxSpeed) {
    if (value > maxSpeed)
        value = maxSpeed;
    if (value < minSpeed)
        value = minSpeed;
    return value;
}

int SpeedInterval(float speed, float minSpeed, float maxSpeed, int slowest) {
    // Also taken when either bound is NaN, because the comparison is then false.
    if (!(maxSpeed > minSpeed))
        return 120;
    // The speed's place between the bounds, 0 at the lowest and 1 at the highest. An infinite
    // bound leaves no place to take (infinity over infinity): the item then turns at its
    // slowest, and no bound ever makes an interval outside slowest - 100 to slowest.
    double share = (double(speed) - minSpeed) / (double(maxSpeed) - minSpeed);
    if (!std::isfinite(share))
        share = 0;
    share = std::clamp(share, 0.0, 1.0);
    // Example: speed 50 between 0 and 100 with slowest 200 gives a share of 0.5 and an interval of
    // 150; speed 120 clamps to a share of 1 and gives 100.
    return int(std::nearbyint(slowest - share * 100));
}

// ---- TAnimatedItem ---------------------------------------------------------------------------

TAnimatedItem::TAnimatedItem(TColor color, QSize size, TTimerThread::TStepFailure onFailure,
                             std::shared_ptr<IAnimationClock> clock)
    : color_(color), size_(size), timer_(*this, std::move(clock), onFailure) {
    // Caption text is blended into whatever it is drawn onto, and the font starts white; colour
    // and size are taken as given.
    textBitmap_.DrawMode = dmBlend;
    font_.Color = clWhite;
}

// The animation thread is stopped and waited for before any member its steps use is destroyed.
TAnimatedItem::~TAnimatedItem() { timer_.WaitFor(); }

TColor TAnimatedItem::Color() const {
    std::lock_guard lock(mutex_);
    return color_;
}

void TAnimatedItem::SetColor(TColor color) {
    std::lock_guard lock(mutex_);
    // Only a real change marks the pictures for re-rendering; writing the same colour again leaves
    // RenderPending as it was.
    if (color != color_)
        renderPending_ = true;
    color_ = color;
}

float TAnimatedItem::Speed() const {
    std::lock_guard lock(mutex_);
    return speed_;
}

float TAnimatedItem::MinSpeed() const {
    std::lock_guard lock(mutex_);
    return minSpeed_;
}

float TAnimatedItem::MaxSpeed() const {
    std::lock_guard lock(mutex_);
    return maxSpeed_;
}

// The speed is read under the state lock but written back through SetSpeed after the lock is
// released, so the kind's setter can limit it to the new bound and change the interval without
// this method holding a lock while the thread is touched.
void TAnimatedItem::SetMinSpeed(float value) {
    float speed;
    {
        std::lock_guard lock(mutex_);
        minSpeed_ = value;
        speed = speed_;
    }
    SetSpeed(speed);
}

// Same order as SetMinSpeed, for the upper bound.
void TAnimatedItem::SetMaxSpeed(float value) {
    float speed;
    {
        std::lock_guard lock(mutex_);
        maxSpeed_ = value;
        speed = speed_;
    }
    SetSpeed(speed);
}

std::vector<std::string> TAnimatedItem::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

int TAnimatedItem::TextHeight() const {
    std::lock_guard lock(mutex_);
    return textHeight_;
}

int TAnimatedItem::TemplateHeight() const {
    std::lock_guard lock(mutex_);
    return templateHeight_;
}

bool TAnimatedItem::Enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

bool TAnimatedItem::Visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

// Order: store the flag, let ApplyPending apply what waited, render the pictures when shown, then
// run the thread only if the item is both shown and enabled. The thread call happens outside the
// state lock.
void TAnimatedItem::SetVisible(bool value) {
    bool enabled;
    {
        std::lock_guard lock(mutex_);
        visible_ = value;
        enabled = enabled_;
    }
    ApplyPending();
    if (value)
        RenderLooksSoon();
    SetRunningNow(value && enabled);
    // A disabled item shows its frames or sprites in silver.
    if (value && !enabled)
        ResizeSoon();
    RequestView();
}

bool TAnimatedItem::NoPaint() const {
    std::lock_guard lock(mutex_);
    return noPaint_;
}

void TAnimatedItem::SetNoPaint(bool value) {
    std::lock_guard lock(mutex_);
    noPaint_ = value;
}

TFont32 TAnimatedItem::Font() const {
    std::lock_guard lock(mutex_);
    return font_;
}

std::string TAnimatedItem::InstanceKey() const {
    std::lock_guard lock(mutex_);
    return instanceKey_;
}

void TAnimatedItem::SetInstanceKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    instanceKey_ = key;
}

// The bounds are written before the speed, so the fresh speed is limited by the fresh bounds
// rather than the old ones.
void TAnimatedItem::ResetPublished(TColor freshColor) {
    SetColor(freshColor);
    SetMinSpeed(FreshMinSpeed);
    SetMaxSpeed(FreshMaxSpeed);
    SetSpeed(FreshSpeed);
    SetText({});
    SetTextHeight(FreshTextHeight);
    SetEnabled(false);
    SetInstanceKey({});
}

bool TAnimatedItem::InFrame() const {
    std::lock_guard lock(mutex_);
    return inFrame_;
}

void TAnimatedItem::SetInFrame(bool value) {
    std::lock_guard lock(mutex_);
    inFrame_ = value;
}

QSize TAnimatedItem::Size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

void TAnimatedItem::SetSize(QSize size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

// Taken under FrameLock because PrepareItemBitmap calls the source while holding that lock.
void TAnimatedItem::SetBackgroundSource(std::function<void(TBitmap32&)> source) {
    TLockGuard frame(frameLock_);
    background_ = std::move(source);
}

int TAnimatedItem::FrameIndex() const {
    std::lock_guard lock(mutex_);
    return frameIndex_;
}

int TAnimatedItem::PendingInterval() const {
    std::lock_guard lock(mutex_);
    return pendingInterval_;
}

int TAnimatedItem::PendingRun() const {
    std::lock_guard lock(mutex_);
    return pendingRun_;
}

bool TAnimatedItem::RenderPending() const {
    std::lock_guard lock(mutex_);
    return renderPending_;
}

bool TAnimatedItem::CanAnimate() const {
    std::lock_guard lock(mutex_);
    // Visible and enabled are read in one lock, so a step never sees one of them updated and the
    // other not.
    return visible_ && enabled_;
}

bool TAnimatedItem::OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object every thread counts as the GUI thread, so work runs at once
    // instead of being flagged.
    return app == nullptr || QThread::currentThread() == app->thread();
}

void TAnimatedItem::NowOrFlagged(void (TAnimatedItem::*now)(), unsigned work) {
    if (OnGuiThread()) {
        (this->*now)();
        return;
    }
    // Flags are OR-ed into an atomic, so several calls before the next service merge into one run
    // of each kind of work.
    deferred_ |= work;
    RequestView();
}

void TAnimatedItem::RenderTextSoon() { NowOrFlagged(&TAnimatedItem::RenderTextNow, dwRenderText); }
void TAnimatedItem::ResizeSoon() { NowOrFlagged(&TAnimatedItem::Resize, dwResize); }
void TAnimatedItem::RenderLooksSoon() { NowOrFlagged(&TAnimatedItem::RenderLooks, dwRenderLooks); }
void TAnimatedItem::PaintSoon() { NowOrFlagged(&TAnimatedItem::Paint, dwPaint); }

void TAnimatedItem::RunDeferred() {
    // exchange takes and clears the flags in one step; work flagged while this runs waits for the
    // next service. The order is text, resize, looks, then paint, and a resize always ends in a
    // paint.
    const unsigned work = deferred_.exchange(0);
    if (work & dwRenderText)
        RenderTextNow();
    if (work & dwResize)
        Resize();
    if (work & dwRenderLooks)
        RenderLooks();
    if (work & (dwResize | dwPaint))
        Paint();
}

void TAnimatedItem::SetViewRequest(std::function<void()> request) {
    std::lock_guard lock(requestMutex_);
    viewRequest_ = std::move(request);
}

void TAnimatedItem::RequestView() {
    // requestMutex_ is held during the call, so SetViewRequest, including the view destructor's
    // reset to null, waits for a request that is already running.
    std::lock_guard lock(requestMutex_);
    if (viewRequest_)
        viewRequest_();
}

bool TAnimatedItem::PaintAllowed() const {
    std::lock_guard lock(mutex_);
    return !noPaint_ && inFrame_ && visible_;
}

void TAnimatedItem::DrawToCanvas() {
    // Unlike PaintAllowed, NoPaint does not hold the request back.
    bool show;
    {
        std::lock_guard lock(mutex_);
        show = inFrame_ && visible_;
    }
    if (show)
        RequestView();
}

int TAnimatedItem::TextFontHeight() const {
    std::lock_guard lock(mutex_);
    return ItemTextFontHeight(templateHeight_, textHeight_);
}

int TAnimatedItem::AntialiasLevel() const { return AntialiasLevelAt(TextFontHeight()); }

// Reads the SmoothEdges setting on every call.
int TAnimatedItem::AntialiasLevelAt(int fontHeight) const {
    return ItemAntialiasLevel(GetSetting(&TSettings::SmoothEdges), fontHeight);
}

TFittedLines TAnimatedItem::FittedLines(std::vector<std::string> lines, size_t valueLines, int width) {
    // A fit measures many times: the setting is read once for all of them.
    const bool smoothEdges = GetSetting(&TSettings::SmoothEdges);
    // Outlined text reaches a pixel beyond its ink on either side.
    return FitLines(std::move(lines), valueLines, TextFontHeight(), width,
                    [this, smoothEdges](const std::string& line, int height) {
                        return textWidths_.InkWidth(line, height, ItemAntialiasLevel(smoothEdges, height)) + 2;
                    });
}

int TAnimatedItem::LineHeight(TBitmap32& bitmap, int fontHeight) {
    // Sets the bitmap's font height as a side effect and leaves it set.
    bitmap.Font.Height = fontHeight;
    return bitmap.TextHeight(TextSample);
}

void TAnimatedItem::PrepareItemBitmap() {
    const QSize size = Size();
    // Negative sizes become 0. The background source is used only while the holder is in a frame.
    // InFrame takes the state lock inside FrameLock, which is the documented lock order.
    itemBitmap_.SetSize(std::max(size.width(), 0), std::max(size.height(), 0));
    if (background_ && InFrame())
        background_(itemBitmap_);
    else
        itemBitmap_.Clear(clBlack32);
}

std::vector<QRect> TAnimatedItem::CaptionRects() const {
    TLockGuard frame(frameLock_);
    // Title rectangles come first, then value rectangles.
    std::vector<QRect> rects = titleRects_;
    rects.insert(rects.end(), valueRects_.begin(), valueRects_.end());
    return rects;
}

QImage TAnimatedItem::ItemImage() const {
    TLockGuard frame(frameLock_);
    // copy() makes a deep copy, so the caller can paint from it after FrameLock is released while
    // the animation thread goes on blending into the item bitmap.
    return itemBitmap_.Image().copy();
}

std::vector<TBitmap32::TDrawnText> TAnimatedItem::DrawnTexts() const {
    TLockGuard frame(frameLock_);
    return itemBitmap_.DrawnTexts();
}

// ---- TAnimatedItemView -----------------------------------------------------------------------

TAnimatedItemView::TAnimatedItemView(std::shared_ptr<TAnimatedItem> item, QWidget* parent)
    : QWidget(parent), item_(std::move(item)) {
    // Qt does not erase the background before paintEvent. The view takes the item's size, installs
    // the request that queues its service, and starts hidden until ServiceNow follows the item's
    // visibility.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(item_->Size());
    item_->SetViewRequest([this] { PostService(); });
    setVisible(false);
}

TAnimatedItemView::~TAnimatedItemView() {
    // After this no request reaches the view; queued ones die with it.
    item_->SetViewRequest(nullptr);
}

void TAnimatedItemView::PostService() {
    // posted_ turns any number of requests made before the service into one queued call.
    if (!posted_.exchange(true))
        QMetaObject::invokeMethod(this, [this] { ServiceNow(); }, Qt::QueuedConnection);
}

void TAnimatedItemView::ServiceNow() {
    // Cleared before the work, so a request made while RunDeferred runs queues a fresh service
    // instead of being dropped.
    posted_ = false;
    item_->RunDeferred();
    // Visibility is followed only for a widget with a parent: shown without one, a QWidget becomes
    // a top-level window.
    if (isVisible() != item_->Visible() && parentWidget() != nullptr)
        setVisible(item_->Visible());
    update();
}

void TAnimatedItemView::ShowNow(bool show) {
    posted_ = true; // what the change requests is served just below
    item_->SetVisible(show);
    ServiceNow();
}

void TAnimatedItemView::paintEvent(QPaintEvent*) {
    const QImage image = item_->ItemImage();
    // A null image draws nothing.
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

// This runs in the GUI thread, so Resize and Paint are called directly rather than flagged.
void TAnimatedItemView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    item_->SetSize(size());
    item_->Resize();
    item_->Paint();
}

void TAnimatedItemView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(event->button(), int(event->position().x()), int(event->position().y()));
}

void TAnimatedItemView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(event->button(), int(event->position().x()), int(event->position().y()));
}

void TAnimatedItemView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // For move events QMouseEvent::button() is Qt::NoButton.
    if (OnMouseMove)
        OnMouseMove(event->button(), int(event->position().x()), int(event->position().y()));
}

} // namespace zt
