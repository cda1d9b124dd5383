#include "console/widgets/draw/TextWidth.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace zt {

namespace {

void HyphenForTrailingBlank(std::string& text) {
    if (!text.empty() && text.back() == ' ')
        text.back() = '-';
}

bool ColumnBlank(const TBitmap32& bitmap, int x) {
    for (int y = 0; y < bitmap.Height(); ++y)
        if (bitmap.Pixel(x, y) != clBlack32)
            return false;
    return true;
}

// Measured widths of every measuring object: (ink or advance, height, shift or antialiasing
// level, text) -> width. The face is the same for every object.
class TMeasuredWidths {
public:
    template <typename TMeasure>
    int Get(bool ink, int height, int level, const std::string& text, TMeasure measure) {
        auto key = std::make_tuple(ink, height, level, text);
        {
            std::lock_guard lock(mutex_);
            if (const auto found = widths_.find(key); found != widths_.end())
                return found->second;
        }
        const int width = measure();
        std::lock_guard lock(mutex_);
        if (widths_.size() >= Capacity)
            widths_.clear(); // values change with every refresh: the store must not grow forever
        widths_.emplace(std::move(key), width);
        return width;
    }

private:
    static constexpr size_t Capacity = 20000;
    std::mutex mutex_;
    std::map<std::tuple<bool, int, int, std::string>, int> widths_;
};

TMeasuredWidths& MeasuredWidths() {
    static TMeasuredWidths widths;
    return widths;
}

} // namespace

TTextWidthObject::TTextWidthObject() { bitmap_.Font.Name = "Tahoma"; }

int TTextWidthObject::TextWidth(std::string text, int height, int shift) {
    if (height <= 0 || text.empty())
        return 0;
    HyphenForTrailingBlank(text);
    return MeasuredWidths().Get(false, height, std::max(shift, 0), text,
                                [&] { return MeasureTextWidth(text, height, shift); });
}

int TTextWidthObject::MeasureTextWidth(const std::string& text, int height, int shift) {
    // A shift is the antialiasing level the text is drawn with: measured at height << shift and
    // scaled back, or larger still where the bitmap draws it from a larger face.
    bitmap_.Font.Height = height;
    return bitmap_.TextWidth(text, shift);
}

int TTextWidthObject::InkWidth(std::string text, int height, int aaLevel) {
    if (text.empty() || height <= 0)
        return 0;
    HyphenForTrailingBlank(text);
    return MeasuredWidths().Get(true, height, aaLevel, text, [&] { return MeasureInkWidth(text, height, aaLevel); });
}

int TTextWidthObject::MeasureInkWidth(const std::string& text, int height, int aaLevel) {
    bitmap_.Font.Height = height;
    const QSize extent = bitmap_.TextExtent(text);
    const int advance = extent.width();
    bitmap_.SetSize(advance + 108, extent.height());
    bitmap_.Clear(clBlack32);
    bitmap_.RenderText(0, 0, text, aaLevel, clWhite32);
    int x = advance + 8;
    if (ColumnBlank(bitmap_, x)) {
        while (x > 0 && ColumnBlank(bitmap_, x - 1))
            --x;
        return x;
    }
    // The ink overhangs that far: the first blank column to the right, as in the usual case.
    while (x < bitmap_.Width() && !ColumnBlank(bitmap_, x))
        ++x;
    return x;
}

std::string ElideRight(const std::string& text, int width, const std::function<int(const std::string&)>& widthOf) {
    if (widthOf(text) <= width)
        return text;
    static const QString ellipsis = QString::fromUtf8("\u2026");
    const QString whole = QString::fromStdString(text);
    // The widest prefix that fits: widths grow with the prefix, so halve the range.
    qsizetype low = 0, high = whole.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (widthOf((whole.left(mid).trimmed() + ellipsis).toStdString()) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return (whole.left(low).trimmed() + ellipsis).toStdString();
}

int CaptionRoom(int width, int fontHeight, const std::function<int(const std::string&, int)>& widthAt) {
    return width - widthAt(CaptionGapSample, fontHeight);
}

namespace {
std::atomic<uint64_t> heightsTried{0};
} // namespace

uint64_t FitHeightsTried() { return heightsTried.load(); }

int LargestFittingHeight(int fontHeight, const std::function<bool(int)>& tried) {
    const auto fits = [&tried](int height) {
        ++heightsTried;
        return tried(height);
    };
    if (fontHeight <= 1 || fits(fontHeight))
        return fontHeight;
    // Text grows with its height, so the range is halved: some thirty measures for any start,
    // where stepping down a pixel at a time from a large height renders every size between.
    int low = 1, high = fontHeight - 1; // low: the answer when no height above it fits
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

TFittedLines FitLines(std::vector<std::string> lines, size_t valueLines, int fontHeight, int width,
                      const std::function<int(const std::string&, int)>& widthAt) {
    valueLines = std::min(valueLines, lines.size());
    const size_t titles = lines.size() - valueLines;
    auto valuesFit = [&](int height) {
        const int room = CaptionRoom(width, height, widthAt);
        for (size_t k = titles; k < lines.size(); ++k)
            if (widthAt(lines[k], height) > room)
                return false;
        return true;
    };
    fontHeight = LargestFittingHeight(fontHeight, valuesFit);
    const int room = CaptionRoom(width, fontHeight, widthAt);
    for (size_t k = 0; k < titles; ++k)
        lines[k] = ElideRight(lines[k], room, [&](const std::string& text) { return widthAt(text, fontHeight); });
    return {fontHeight, std::move(lines), valueLines};
}

TFittedLines FitCaption(std::vector<std::string> lines, int fontHeight, int width,
                        const std::function<int(const std::string&, int)>& widthAt) {
    TFittedLines best = FitLines(lines, 1, fontHeight, width, widthAt);
    // The maximum is appended last, so the last " of " is where it starts.
    const size_t of = lines.empty() ? std::string::npos : lines.back().rfind(" of ");
    if (best.FontHeight == fontHeight || of == std::string::npos || of == 0)
        return best;
    // "18.10" over "of 100.00%" while that is as large; else "18.10 of" over "100.00%".
    const std::string value = lines.back();
    lines.push_back({});
    for (const size_t cut : {of, of + 3}) {
        lines[lines.size() - 2] = value.substr(0, cut);
        lines.back() = value.substr(cut + 1);
        TFittedLines split = FitLines(lines, 2, fontHeight, width, widthAt);
        if (split.FontHeight > best.FontHeight)
            best = std::move(split);
    }
    return best;
}

std::string DigitClass(std::string text) {
    for (char& c : text)
        if (c >= '0' && c <= '9')
            c = '0';
    return text;
}

namespace {

// Every digit as wide as "0" at each of the heights.
bool DigitsAlike(const std::set<int>& heights, const TFitMemo::TWidthAt& widthAt) {
    for (const int height : heights) {
        if (height < 1)
            continue;
        const int zero = widthAt("0", height);
        for (char digit = '1'; digit <= '9'; ++digit)
            if (widthAt(std::string(1, digit), height) != zero)
                return false;
    }
    return true;
}

} // namespace

TFittedLines TFitMemo::Fit(const std::vector<std::string>& lines, size_t valueLines, bool caption, int fontHeight,
                           int width, const TWidthAt& widthAt) {
    if (width != width_) {
        kept_.clear();
        width_ = width;
    }
    valueLines = std::min(valueLines, lines.size());
    const size_t titles = lines.size() - valueLines;
    TKey key{fontHeight, valueLines, caption, lines};
    for (size_t k = titles; k < lines.size(); ++k)
        std::get<3>(key)[k] = DigitClass(lines[k]);
    if (const auto found = kept_.find(key); found != kept_.end()) {
        TFittedLines fitted = found->second.Fitted;
        const size_t split = found->second.SplitAt;
        fitted.Lines.resize(titles);
        for (size_t k = titles; k < lines.size(); ++k)
            if (split == std::string::npos || k + 1 < lines.size()) {
                fitted.Lines.push_back(lines[k]);
            } else {
                fitted.Lines.push_back(lines[k].substr(0, split));
                fitted.Lines.push_back(lines[k].substr(split + 1));
            }
        return fitted;
    }
    ++measured_;
    std::set<int> tried; // the heights the fit measured at
    const TWidthAt measuring = [&tried, &widthAt](const std::string& text, int height) {
        tried.insert(height);
        return widthAt(text, height);
    };
    TFittedLines fitted = caption ? FitCaption(lines, fontHeight, width, measuring)
                                  : FitLines(lines, valueLines, fontHeight, width, measuring);
    if (!DigitsAlike(tried, widthAt))
        return fitted;
    if (kept_.size() >= 16)
        kept_.clear(); // a widget shows a few texts; more means they keep changing class
    TKept kept{fitted, std::string::npos};
    if (fitted.Lines.size() > lines.size())
        kept.SplitAt = fitted.Lines[fitted.Lines.size() - 2].size();
    kept_.emplace(std::move(key), std::move(kept));
    return fitted;
}

} // namespace zt
