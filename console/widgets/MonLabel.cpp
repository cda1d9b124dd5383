#include "console/widgets/MonLabel.h"

#include "console/widgets/MonItemView.h"
#include "console/widgets/WidgetProperties.h"

#include <QFontMetrics>

#include <array>
#include <climits>
#include <cstdint>
#include <unordered_map>

namespace zt {

namespace {

// One UTF-8 character of text from at, which moves past it; a byte that starts no character
// stands for one of its own.
char32_t NextCharacter(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t character = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        character = character << 6 | (byte(at + k) & 0x3F);
    }
    at += length;
    return character;
}

// The face a text is drawn from at aaLevel (the bitmap's supersampling included) and its scale.
struct TDrawingFace {
    int Scale = 1;
    QFont Face;
};
TDrawingFace DrawingFace(const TFont32& font, int aaLevel) {
    const int scale = 1 << TextRenderLevel(font.Name, font.Height, font.Bold, aaLevel);
    return {scale, FontForCellHeight(font.Name, font.Height * scale, font.Bold)};
}

// The advances of a face's characters and the kerning of their pairs, in its pixels, each asked
// of the face once: a long line is a few distinct characters and pairs many times over, and
// the sum over its characters of their advances and their pairs' kerning is the shaped width.
class TCharacterAdvances {
public:
    explicit TCharacterAdvances(const QFont& face) : metrics_(face) {
        ascii_.fill(Unknown);
        asciiPairs_.fill(Unknown);
    }
    int Of(char32_t character) {
        if (character < Ascii) {
            int& known = ascii_[character];
            if (known == Unknown)
                known = Measure(&character, 1);
            return known;
        }
        auto [found, added] = others_.try_emplace(character, 0);
        if (added)
            found->second = Measure(&character, 1);
        return found->second;
    }
    // What the pair adds to the advances of its two characters.
    int Kerning(char32_t first, char32_t second) {
        if (first < Ascii && second < Ascii) {
            int& known = asciiPairs_[first * Ascii + second];
            if (known == Unknown)
                known = MeasurePair(first, second);
            return known;
        }
        auto [found, added] = otherPairs_.try_emplace(uint64_t(first) << 32 | second, 0);
        if (added)
            found->second = MeasurePair(first, second);
        return found->second;
    }

private:
    static constexpr char32_t Ascii = 128;
    static constexpr int Unknown = INT32_MIN;
    int Measure(const char32_t* characters, qsizetype count) const {
        return metrics_.horizontalAdvance(QString::fromUcs4(characters, count));
    }
    int MeasurePair(char32_t first, char32_t second) {
        const char32_t pair[] = {first, second};
        return Measure(pair, 2) - Of(first) - Of(second);
    }

    QFontMetrics metrics_;
    std::array<int, Ascii> ascii_;
    std::array<int, Ascii * Ascii> asciiPairs_;
    std::unordered_map<char32_t, int> others_;
    std::unordered_map<uint64_t, int> otherPairs_;
};

// The characters of a line with where each starts, in the face's pixels from the line's start.
class TLineWalk {
public:
    // trailingBlankAsHyphen: a blank that ends the line counts as a hyphen, as TextWidth counts it.
    TLineWalk(std::string_view line, TCharacterAdvances& advances, bool trailingBlankAsHyphen = false)
        : line_(line), advances_(advances), hyphen_(trailingBlankAsHyphen) {
        if (!line_.empty())
            current_ = Decode();
    }
    bool Done() const { return at_ == line_.size(); }
    size_t Byte() const { return at_; }     // where the current character starts in the line
    int64_t Position() const { return x_; } // where its glyph starts
    // On to the next character: the current one's advance and its pair's kerning.
    void Step() {
        x_ += advances_.Of(current_);
        at_ = next_;
        if (Done())
            return;
        const char32_t following = Decode();
        x_ += advances_.Kerning(current_, following);
        current_ = following;
    }

private:
    char32_t Decode() {
        const char32_t character = NextCharacter(line_, next_);
        return hyphen_ && character == ' ' && next_ == line_.size() ? U'-' : character;
    }

    std::string_view line_;
    TCharacterAdvances& advances_;
    bool hyphen_;
    size_t at_ = 0, next_ = 0;
    int64_t x_ = 0;
    char32_t current_ = 0;
};

} // namespace

int LabelLineWidth(std::string_view line, const TFont32& font, int aaLevel, TTextWidthObject& widths) {
    if (line.size() <= LabelWholeMeasureBytes)
        return widths.TextWidth(std::string(line), font.Height, aaLevel);
    if (font.Height <= 0)
        return 0;
    const TDrawingFace face = DrawingFace(font, aaLevel);
    TCharacterAdvances advances(face.Face);
    TLineWalk walk(line, advances, true);
    while (!walk.Done())
        walk.Step();
    const int64_t sum = walk.Position();
    return RoundPixel(double(sum) / face.Scale);
}

TShownLinePart ShownLinePart(std::string_view line, int lineX, int width, const TFont32& font, int aaLevel) {
    if (line.empty() || font.Height <= 0)
        return {lineX, line};
    const TDrawingFace face = DrawingFace(font, aaLevel);
    const int64_t scale = face.Scale;
    // A glyph's ink reaches less than a cell beyond its advance on either side.
    const int64_t room = int64_t(font.Height) + 2;
    const int64_t origin = int64_t(lineX) * scale;
    TCharacterAdvances advances(face.Face);
    // Positions in the face's pixels from the line's start. The part starts at a glyph whose
    // place is a whole pixel of the bitmap: a supersampled text is averaged in blocks counted from
    // its start, and the part then averages as the whole line did.
    size_t start = 0, end = line.size(), loose = 0;
    int64_t startAt = 0, looseAt = 0;
    for (TLineWalk walk(line, advances); !walk.Done(); walk.Step()) {
        const int64_t at = walk.Position();
        if (origin + at <= -room * scale) {
            loose = walk.Byte(), looseAt = at;
            if (at % scale == 0)
                start = walk.Byte(), startAt = at;
        }
        if (origin + at >= (int64_t(width) + room) * scale) {
            end = walk.Byte();
            break;
        }
    }
    if (line.size() <= LabelWholeMeasureBytes) {
        // A line measured whole is shaped whole: its glyph at start sits where the shaped line
        // puts it (kerning included), or the line is drawn from its beginning as it always was.
        if (start > 0) {
            const QFontMetrics metrics(face.Face);
            const int whole = metrics.horizontalAdvance(QString::fromUtf8(line.data(), qsizetype(line.size())));
            const int rest =
                metrics.horizontalAdvance(QString::fromUtf8(line.data() + start, qsizetype(line.size() - start)));
            if (whole - rest != startAt)
                start = 0, startAt = 0;
        }
    } else if (start == 0 && loose > 0) {
        start = loose, startAt = looseAt; // no glyph on a whole pixel: the nearest one instead
    }
    return {int(lineX + RoundPixel(double(startAt) / double(scale))), line.substr(start, end - start)};
}

TMonLabel::TMonLabel(QWidget* parent, std::shared_ptr<TMonLabelModel> model)
    : TTextStateView(parent), TSharedModel(std::move(model)) {
    resize(50, 15);
    model_->SetPaintRequest(PaintRequest());
}

TMonLabel::~TMonLabel() { model_->SetPaintRequest(nullptr); }

// Only what can show of each line is measured and drawn: a caption may be megabytes long.
void TMonLabel::Render(const TMonLabelState& state) {
    if (!BeginRender(state.TextHeight, state.FontColor))
        return;
    const int aaLevel = WidgetTextAALevel(bitmap_.Font.Height);
    const int lineHeight = bitmap_.TextHeight(LineHeightSample);
    const std::string_view caption = state.Caption.Get();
    for (size_t from = 0, row = 0; from < caption.size(); ++row) {
        const int y = int(row) * lineHeight;
        if (y >= height())
            break;
        const size_t end = std::min(caption.find_first_of("\r\n", from), caption.size());
        const std::string_view line = caption.substr(from, end - from);
        const int w = state.Alignment == taLeftJustify ? 0 : LabelLineWidth(line, bitmap_.Font, aaLevel, widths_);
        const TShownLinePart part = ShownLinePart(line, AlignedX(state.Alignment, w, 0), width(), bitmap_.Font, aaLevel);
        bitmap_.RenderText(part.X, y, std::string(part.Text), aaLevel, Color32(state.FontColor));
        if (end == caption.size())
            break;
        from = end + (caption.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

} // namespace zt
