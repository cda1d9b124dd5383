#include "console/widgets/MonTemplateHolder.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace zt {

namespace {

QRgb Rgb(TColor color) {
    return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The channel weighted by alpha against white (255).
int TowardWhite(int channel, int alpha) { return (channel * alpha + 255 * (255 - alpha) + 127) / 255; }

} // namespace

TMonTemplateHolder::TMonTemplateHolder(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TMonTemplateHolder::~TMonTemplateHolder() {
    while (!Pages.empty())
        Pages.pop_back();
}

TVirtualTemplate& TMonTemplateHolder::AddPage(std::unique_ptr<TVirtualTemplate> page) {
    page->Canvas = this;
    Pages.push_back(std::move(page));
    return *Pages.back();
}

void TMonTemplateHolder::DeletePage(TVirtualTemplate* page) {
    // Searched from the end: a set read halfway goes newest first, so each page is found at once.
    auto found = std::find_if(Pages.rbegin(), Pages.rend(),
                              [&](const auto& owned) { return owned.get() == page; });
    if (found != Pages.rend())
        Pages.erase(std::next(found).base());
}

void TMonTemplateHolder::SetColor(TColor color) {
    color_ = color;
    update();
    BackgroundChanged();
}

void TMonTemplateHolder::SetBackBitmap(const QImage& picture) {
    backBitmap_ = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    BackgroundChanged();
    update();
}

void TMonTemplateHolder::SetShowSnapPoints(bool on) {
    showSnapPoints_ = on;
    BackgroundChanged();
}

void TMonTemplateHolder::SetSnapPointsColor(TColor color) {
    snapPointsColor_ = color;
    BackgroundChanged();
}

void TMonTemplateHolder::SetSnapPointsGap(double gap) {
    if (!(gap > 0))
        return;
    snapPointsGap_ = HeldTo(gap, kSnapPointsGapRange, snapPointsGap_);
    BackgroundChanged();
}

int TMonTemplateHolder::PanelAlpha(int panelBrightness) {
    return 255 - RoundPixel(std::clamp(panelBrightness, 0, 100) / 100.0 * 255); // halves to even
}

void TMonTemplateHolder::BackgroundChanged() {
    backgroundStale_ = true;
    panelBackgroundStale_ = true;
}

const QImage& TMonTemplateHolder::Background() const {
    // A hidden canvas gets no resize event, so its size is compared too.
    if (backgroundStale_ || background_.size() != QSize(std::max(0, width()), std::max(0, height())))
        BuildBackground();
    return background_;
}

void TMonTemplateHolder::BuildBackground() const {
    const QSize size(std::max(0, width()), std::max(0, height()));
    // The same size keeps its memory: fresh pages cost more to touch than to fill.
    if (background_.size() != size)
        background_ = QImage(size, QImage::Format_RGB32);
    if (backBitmap_.isNull() || backBitmap_.width() <= 0 || backBitmap_.height() <= 0)
        background_.fill(Rgb(color_));
    else
        TileBackBitmap();
    if (showSnapPoints_)
        DrawSnapPoints();
    backgroundStale_ = false;
    panelBackgroundStale_ = true;
    ++backgroundGeneration_;
}

unsigned TMonTemplateHolder::BackgroundGeneration() const {
    Background();
    return backgroundGeneration_;
}

const TBitmap32& TMonTemplateHolder::PanelBackground() const {
    Background(); // brought up to date first: a rebuild makes the panel background stale
    if (panelBackgroundStale_) {
        BuildPanelBackground();
        panelBackgroundStale_ = false;
    }
    return panelBackground_;
}

void TMonTemplateHolder::TileBackBitmap() const {
    QPainter painter(&background_);
    const int tileWidth = backBitmap_.width();
    const int tileHeight = backBitmap_.height();
    for (int a = 0; a <= background_.width() / tileWidth; ++a)
        for (int b = 0; b <= background_.height() / tileHeight; ++b)
            painter.drawImage(a * tileWidth, b * tileHeight, backBitmap_);
}

// Dots every gap across (size - 5), two pixels in from the snap positions.
void TMonTemplateHolder::DrawSnapPoints() const {
    const int width = background_.width();
    const int height = background_.height();
    const QRgb dot = Rgb(snapPointsColor_);
    for (double x = 0; x <= 1.01; x += snapPointsGap_) {
        for (double y = 0; y <= 1.01; y += snapPointsGap_) {
            const int px = 2 + static_cast<int>(std::trunc((width - 5) * x));
            const int py = 2 + static_cast<int>(std::trunc((height - 5) * y));
            if (px >= 0 && py >= 0 && px < width && py < height)
                background_.setPixel(px, py, dot);
        }
    }
}

void TMonTemplateHolder::BuildPanelBackground() const {
    const int alpha = PanelAlpha(GetSetting(&TSettings::PanelBrightness));
    panelBackground_.SetSize(background_.width(), background_.height());
    QImage& panel = panelBackground_.Image();
    // One blend per channel value rather than three per pixel: the canvas has a million pixels.
    std::array<QRgb, 256> toward{};
    for (int channel = 0; channel < 256; ++channel)
        toward[size_t(channel)] = QRgb(TowardWhite(channel, alpha));
    for (int y = 0; y < background_.height(); ++y) {
        const QRgb* source = reinterpret_cast<const QRgb*>(background_.constScanLine(y));
        QRgb* target = reinterpret_cast<QRgb*>(panel.scanLine(y));
        for (int x = 0; x < background_.width(); ++x)
            target[x] = 0xFF000000u | toward[qRed(source[x])] << 16 | toward[qGreen(source[x])] << 8 |
                        toward[qBlue(source[x])];
    }
}

void TMonTemplateHolder::RefreshBackground() {
    BackgroundChanged();
    update();
}

void TMonTemplateHolder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Background());
}

// Components keep their page fractions, so their frames follow the new size.
void TMonTemplateHolder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    BackgroundChanged();
    for (auto* frame : findChildren<TComponentFrame*>(Qt::FindDirectChildrenOnly)) {
        if (frame->Parked())
            continue; // placed when its page shows again
        frame->Holder().PlaceFrame();
        frame->Holder().UpdateLayout();
    }
}

} // namespace zt
