/*
 * Draws the threshold band bar, keeping each band as a text line "<end>=<colour>". ParsedBands
 * reads the lines back, Scale turns their ends into a value range, and BandSpans maps that range
 * to pixel columns, which PaintBuffer paints into an off-screen image. AddBand and Clear request a
 * repaint, and each paint rebuilds the picture from the stored lines. The buffer starts filled
 * with the transparent key colour, which is made transparent last, so everything outside the drawn
 * bar shows through.
 */
#include "console/widgets/MonAlarmGauge.h"

#include "console/widgets/ControlPaint.h"

#include <QPainter>

#include <charconv>
#include <cmath>

namespace zt {

namespace {

// The general decimal form with up to 15 significant digits, "." as decimal point.
std::string FloatText(double value) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    // A failed conversion stores "0", so the line still parses, to an end of 0.
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

double FloatFromText(const std::string& text) {
    double value = 0;
    // Text that does not start with a number leaves the value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

TMonAlarmGuage::TMonAlarmGuage(QWidget* parent) : QWidget(parent) {}

void TMonAlarmGuage::SetMin(float min) { Store(this, min_, min); }
void TMonAlarmGuage::SetUndefinedMin(bool undefined) { Store(this, undefinedMin_, undefined); }
void TMonAlarmGuage::SetBackColor(TColor color) { Store(this, backColor_, color); }
void TMonAlarmGuage::SetStartColor(TColor color) { Store(this, startColor_, color); }
void TMonAlarmGuage::SetUndefined(bool undefined) { Store(this, undefined_, undefined); }
void TMonAlarmGuage::SetUndefinedWidth(int width) { Store(this, undefinedWidth_, width); }

void TMonAlarmGuage::AddBand(TColor color, bool openEnded, double endValue) {
    bands_.push_back(FloatText(openEnded ? kOpenEnd : endValue) + "=" + ColorToString(color));
    update();
}

void TMonAlarmGuage::Clear() {
    bands_.clear();
    update();
}

std::vector<TMonAlarmGuage::TBand> TMonAlarmGuage::ParsedBands() const {
    const std::string openText = FloatText(kOpenEnd);
    std::vector<TBand> bands;
    for (const std::string& line : bands_) {
        const size_t equals = line.find('=');
        const std::string endText = line.substr(0, equals);
        TBand band;
        // Open is decided on the text, so a band given an end equal to kOpenEnd reads back as open
        // too.
        band.Open = endText == openText;
        band.End = FloatFromText(endText);
        // A line without '=' takes the whole line as its end and keeps the colour black.
        if (equals != std::string::npos)
            band.Color = StringToColor(line.substr(equals + 1));
        bands.push_back(band);
    }
    return bands;
}

// Two bands with an undefined minimum and an open top: both take half the bar.
bool TMonAlarmGuage::TwoBandCase(const std::vector<TBand>& bands) const {
    return bands.size() == 2 && undefinedMin_ && bands[1].Open;
}

TMonAlarmGuage::TScale TMonAlarmGuage::Scale() const {
    const std::vector<TBand> bands = ParsedBands();
    TScale scale;
    if (bands.size() < 2)
        return scale;
    if (TwoBandCase(bands)) {
        // One unit each side of the first end gives both bands half the bar.
        scale.Low = bands[0].End - 1;
        scale.High = bands[0].End + 1;
        return scale;
    }
    const TBand& last = bands.back();
    const double beforeLast = bands[bands.size() - 2].End;
    const double first = bands.front().End;
    const double start = undefinedMin_ ? first : double(min_);
    // An open top gets 7% of the defined span beyond the last set end: ends 10, 20 and open with
    // min 0 give High 20 + 20 * 0.07 = 21.4.
    scale.High = last.Open ? beforeLast + (beforeLast - start) * 0.07 : last.End;
    if (undefinedMin_) {
        const double top = last.Open ? beforeLast : last.End;
        // The band without lower end gets 7% below the first end: ends 10, 20, open give Low 10 -
        // 10 * 0.07 = 9.3. With a set minimum Low stays 0.
        scale.Low = first - (top - first) * 0.07;
    }
    return scale;
}

std::vector<TMonAlarmGuage::TBandSpan> TMonAlarmGuage::BandSpans() const {
    const std::vector<TBand> bands = ParsedBands();
    std::vector<TBandSpan> spans;
    if (bands.size() == 1) {
        spans.push_back({1, std::max(0, width() - 2), bands[0].Color, false});
        return spans;
    }
    if (bands.empty())
        return spans;
    const TScale scale = Scale();
    const double range = scale.High - scale.Low;
    const bool twoBands = TwoBandCase(bands);
    int x = 1;
    double start = scale.Low;
    for (size_t i = 0; i < bands.size(); ++i) {
        const double end = bands[i].Open ? scale.High : bands[i].End;
        // The range maps onto width - 3 columns: width 103, range 0 to 21.4 and a band ending at
        // 10 give 10 / 21.4 * 100 = 46.7, rounded to 47.
        double pixels = range != 0 ? (end - start) / range * (width() - 3) : 0;
        int span = std::isfinite(pixels) ? std::max(0, int(std::nearbyint(pixels))) : 0;
        const bool hatched = !twoBands && ((i == 0 && undefinedMin_) ||
                                           (i + 1 == bands.size() && bands[i].Open));
        spans.push_back({x, span, bands[i].Color, hatched});
        // Each band is followed by a one-pixel gap where the black fill shows.
        x += span + 1;
        start = end;
    }
    return spans;
}

const QImage& TMonAlarmGuage::PaintBuffer() {
    buffer_ = NewControlBuffer(size());
    if (buffer_.isNull())
        return buffer_;
    buffer_.fill(QColorFromTColor(kTransparentKey));
    {
        QPainter painter(&buffer_);
        const QRect inside = rect().adjusted(1, 1, -1, -1);
        // Black under the bands shows through the gaps between them.
        if (!bands_.empty())
            painter.fillRect(inside, Qt::black);
        for (const TBandSpan& span : BandSpans()) {
            const QRect area(span.Left, 1, span.Width, height() - 2);
            painter.fillRect(area, QColorFromTColor(span.Color));
            if (span.Hatched)
                painter.fillRect(area, QBrush(QColorFromTColor(ShiftLightness(span.Color, -25)),
                                              Qt::FDiagPattern));
        }
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // Pixels still in the key colour, those outside the frame, become transparent.
    MakeKeyTransparent(buffer_, kTransparentKey);
    return buffer_;
}

void TMonAlarmGuage::paintEvent(QPaintEvent*) {
    const QImage& buffer = PaintBuffer();
    if (!buffer.isNull())
        QPainter(this).drawImage(0, 0, buffer);
}

} // namespace zt
