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
        // Values change with every refresh: the store must not grow forever, in entries nor in
        // the bytes of long texts.
        if (widths_.size() >= Capacity || textBytes_ + text.size() > TextBytesCapacity) {
            widths_.clear();
            textBytes_ = 0;
        }
        if (widths_.emplace(std::move(key), width).second)
            textBytes_ += text.size();
        return width;
    }

private:
    static constexpr size_t Capacity = 20000;
    static constexpr size_t TextBytesCapacity = size_t(4) << 20;
    size_t textBytes_ = 0;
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
    // Room left of the origin for a glyph that overhangs it (an averaged "/" does by a pixel):
    // the text is drawn whole, never past the bitmap's edge; columns count from the origin.
    constexpr int LeftRoom = 8;
    bitmap_.SetSize(LeftRoom + advance + 108, extent.height());
    bitmap_.Clear(clBlack32);
    bitmap_.RenderText(LeftRoom, 0, text, aaLevel, clWhite32);
    int x = LeftRoom + advance + 8;
    if (ColumnBlank(bitmap_, x)) {
        while (x > LeftRoom && ColumnBlank(bitmap_, x - 1))
            --x;
        return x - LeftRoom;
    }
    // The ink overhangs that far: the first blank column to the right, as in the usual case.
    while (x < bitmap_.Width() && !ColumnBlank(bitmap_, x))
        ++x;
    return x - LeftRoom;
}

std::string ElideRight(const std::string& text, int width, const std::function<int(const std::string&)>& widthOf) {
    if (BoundedWidth(text, width, widthOf) <= width)
        return text;
    static const QString ellipsis = QString::fromUtf8("\u2026");
    const QString whole = QString::fromStdString(text);
    // A cut between the two halves of a surrogate pair would show a broken character: it keeps
    // the pair's first half back.
    auto shown = [&](qsizetype length) {
        if (length > 0 && whole[length - 1].isHighSurrogate())
            --length;
        return (whole.left(length).trimmed() + ellipsis).toStdString();
    };
    const size_t length = LargestFitting(1, size_t(std::max<qsizetype>(whole.size() - 1, 0)),
                                         [&](size_t n) { return widthOf(shown(qsizetype(n))) <= width; });
    return shown(qsizetype(length));
}

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr char Ellipsis[] = "...";

// Where the first probe of a long text ends, in bytes: a widget's width of small text.
constexpr size_t FirstProbeBytes = 256;

// The byte offsets of a text's characters, found as far as they are asked for.
class TCharacterStarts {
public:
    explicit TCharacterStarts(std::string_view text) : text_(text) {}
    // The offset where character k (from 1) starts; text.size() past the last one.
    size_t Start(size_t k) {
        while (starts_.size() < k && scanned_ < text_.size()) {
            if (!IsContinuationByte(text_[scanned_]))
                starts_.push_back(scanned_);
            ++scanned_;
        }
        return k <= starts_.size() ? starts_[k - 1] : text_.size();
    }

private:
    std::string_view text_;
    std::vector<size_t> starts_;
    size_t scanned_ = 0;
};

} // namespace

std::string_view TextBeginning(std::string_view text, size_t bytes) {
    size_t end = std::min(bytes, text.size());
    while (end > 0 && end < text.size() && IsContinuationByte(text[end]))
        --end;
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return text.substr(0, end);
}

int BoundedWidth(std::string_view text, int room, const TWidthOf& widthOf) {
    for (size_t bytes = FirstProbeBytes; bytes < text.size(); bytes *= 2)
        if (const std::string_view beginning = TextBeginning(text, bytes); !beginning.empty())
            if (const int width = widthOf(std::string(beginning)); width > room)
                return width;
    return widthOf(std::string(text));
}

size_t LargestFitting(size_t low, size_t high, const std::function<bool(size_t)>& fits) {
    if (low > high || !fits(low))
        return low - 1;
    // fits(good) holds; fits(bad) does not, or bad is past high.
    size_t good = low, bad = high + 1;
    for (size_t stride = 1; good < high; stride *= 2) {
        const size_t next = stride > high - good ? high : good + stride;
        if (!fits(next)) {
            bad = next;
            break;
        }
        good = next;
    }
    while (bad - good > 1) {
        const size_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return good;
}

TEllipsisCut CutWithEllipsis(std::string_view text, int room, const TWidthOf& widthOf) {
    if (BoundedWidth(text, room, widthOf) <= room)
        return {std::string(text), true};
    size_t characters = 0;
    for (char c : text)
        characters += IsContinuationByte(c) ? 0 : 1;
    if (characters < 4)
        return {};
    // A text already ending in "..." keeps it and loses the characters before it.
    const std::string_view base = text.substr(0, text.size() - (text.ends_with(Ellipsis) ? 3 : 0));
    if (text.size() != base.size())
        characters -= 3;
    // Cut k (from 1) keeps what stands before base's character k: cut 1 is "..." alone, and one
    // character more a cut until the last, which drops base's last character.
    TCharacterStarts starts(base);
    auto cut = [&](size_t k) { return std::string(base.substr(0, starts.Start(k))) + Ellipsis; };
    const size_t k = LargestFitting(1, characters, [&](size_t n) { return widthOf(cut(n)) <= room; });
    if (k == 0)
        return {};
    return {cut(k), false};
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
            if (BoundedWidth(lines[k], room, [&](const std::string& text) { return widthAt(text, height); }) > room)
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
