/*
 * Binds a text widget to its metrics and builds the text it shows. ShowValues grades each incoming
 * value into a TShownValue (colour, and whether it is a value, no data or initializing) and keeps
 * these lines in the holder's DeferredValues. It hands fresh readings on, then writes the composed
 * text to the model unless the holder defers display; in that case ShowDeferred later composes
 * from the same stored lines. ComposeText lays out one line per metric, or fills the "<m:i>" tags
 * of a formatted string through ReplacedTag. TTextComponentWidget owns the model shared with its
 * TMonText view and sets the view's canvas height from the enclosing frame before painting.
 */
#include "console/widgets/TextFuncts.h"

#include "console/core/MetricFuncts.h"
#include "console/widgets/BinderRules.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonText.h"

#include <stdexcept>

namespace zt {

namespace {
// Set by InitComponent and replaced the first time ShowValues or ShowDeferred writes the text.
const char kUndefinedText[] = "[Undefined]";
// Ends each line of the one-per-metric layouts; the formatted layout adds none, so its line breaks
// are whatever the property holds.
const char kLineBreak[] = "\r\n";

// Every write to the model goes through here (see TComponentHolder::PassNoPaintOn).
TMonTextModel& TextToWrite(TComponentHolder& holder) {
    holder.PassNoPaintOn();
    return TTextFuncts::TextOf(holder);
}
} // namespace

TMonTextModel& TTextFuncts::TextOf(const TComponentHolder& holder) {
    // A holder of another kind carries a different widget, and the null cast result becomes a
    // logic_error instead of a wrong model.
    auto* widget = dynamic_cast<TTextComponentWidget*>(holder.Control.get());
    if (!widget)
        throw std::logic_error("TTextFuncts: the component has no text widget");
    return widget->Model();
}

void TTextFuncts::InitComponent(TComponentHolder& holder) {
    // The defaults are only stored in the properties here; they reach the model in
    // ApplyProperties.
    TextToWrite(holder).SetText(kUndefinedText);
    TTextProperties& props = holder.Properties.TextProperties;
    props.TextHeight = 12;
    props.ShowDescriptiveText = false;
    props.Alignment = 0;
    props.NonMetricTextColor = 0xFFFFFF;
}

// Copies the stored properties onto the model, mapping the alignment byte through
// AlignmentFromByte; with skipRefresh the current text stays as it is, otherwise the holder is
// asked to refresh its values.
void TTextFuncts::ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) {
    TMonTextModel& text = TextToWrite(holder);
    const TTextProperties& props = holder.Properties.TextProperties;
    text.SetTextHeight(props.TextHeight);
    text.SetAlignment(AlignmentFromByte(props.Alignment));
    text.SetStartColor(props.NonMetricTextColor);
    if (!skipRefresh)
        holder.RefreshValues(-1, true, initializing, true);
}

std::optional<std::string> TTextFuncts::ReplacedTag(std::string_view text, std::string_view tag,
                                                    std::string_view replacement) {
    // An empty tag matches at every position and the search below would never advance, so it
    // counts as no tag.
    if (tag.empty())
        return std::nullopt;
    // The first pass counts matches so the result can be reserved at its exact size; each search
    // resumes after the previous match, so "aaa" with tag "aa" counts one.
    size_t count = 0;
    for (size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + tag.size()))
        ++count;
    if (count == 0)
        return std::nullopt;
    std::string replaced;
    // Example: text "x<m:0>y<m:0>" (12 chars), tag "<m:0>" (5), replacement "42" (2), count 2: 12
    // - 10 + 4 = 6, the length of "x42y42".
    replaced.reserve(text.size() - count * tag.size() + count * replacement.size());
    size_t from = 0;
    // The second pass searches only the input from the end of the last match, so text put in by
    // the replacement is never searched again.
    for (size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, from)) {
        replaced.append(text.substr(from, at - from)).append(replacement);
        from = at + tag.size();
    }
    // The tail after the last match; it is empty when the text ends with a tag.
    replaced.append(text.substr(from));
    return replaced;
}

// Grading and the hand-over happen at every refresh: history, alarms and the page states
// need them whether or not the widget can be seen. Only the text waits for its page to show.
void TTextFuncts::ShowValues(TComponentHolder& holder, bool initializing, bool fresh,
                             const std::vector<QVariant>& values, const std::vector<bool>& refreshed) {
    // Only as many lines as there are both metrics and values; extra values or metrics are
    // ignored, and the stored lines are resized to this count.
    const int count = std::min(holder.Metrics->Count(), int(values.size()));
    // Kept in the holder so ShowDeferred can later compose exactly what was graded here.
    std::vector<TShownValue>& shown = holder.DeferredValues;
    shown.resize(size_t(count));
    // One reading time passed to every hand-over of this refresh.
    TReadingTime time;
    for (int i = 0; i < count; ++i) {
        TMetric& metric = *holder.Metrics->Get(i);
        const QVariant& value = values[size_t(i)];
        const bool noData = TBinderRules::IsNoData(value);
        const bool initializingNow = TBinderRules::IsInitializing(metric, initializing);
        TShownValue& line = shown[size_t(i)];
        line.Value = value;
        // Silver stays for no data and for an initializing metric; only a graded value that is not
        // initializing replaces it.
        line.Color = clSilver;
        // Initializing takes precedence over no data, so a metric still initializing shows
        // InitializingText even without a value.
        line.As = initializingNow ? saInitializing : noData ? saNoData : saValue;
        // band stays -1 with no data; otherwise ValueColor fills it and HandOver receives it.
        int band = -1;
        if (!noData) {
            // Grading runs even while initializing, because the hand-over below needs band; only
            // the colour is held back.
            const TColor graded = TBinderRules::ValueColor(holder, metric, value, band);
            if (!initializingNow)
                line.Color = graded;
        }
        // A refreshed vector shorter than the metrics counts the missing entries as not refreshed,
        // so those metrics are not handed over.
        if (fresh && !noData && i < int(refreshed.size()) && refreshed[size_t(i)])
            TBinderRules::HandOver(holder, metric, !holder.IsInformationObject, value, band, &time);
    }
    // DisplayStale marks that the model's text lags the stored lines until ShowDeferred writes
    // them.
    holder.DisplayStale = holder.DisplayDeferred();
    if (!holder.DisplayStale)
        TextToWrite(holder).SetText(ComposeText(holder, shown));
}

// Writes the text that the last ShowValues held back, from the lines it stored.
void TTextFuncts::ShowDeferred(TComponentHolder& holder) {
    TextToWrite(holder).SetText(ComposeText(holder, holder.DeferredValues));
    holder.DisplayStale = false;
}

// A formatted string may be megabytes long: each replacement reads the text before it, the first
// the property itself, and the text is copied only where it holds the tag.
std::string TTextFuncts::ComposeText(const TComponentHolder& holder, const std::vector<TShownValue>& shown) {
    const TTextProperties& props = holder.Properties.TextProperties;
    // Written after each value in the formatted layout and before each name in the descriptive
    // one, so text that is not a value is drawn in NonMetricTextColor.
    const std::string plainTag = TMonText::ColorTag(props.NonMetricTextColor);
    std::string text;
    bool replaced = false;
    // Bounded by both the metrics and the stored lines, since the two counts can differ.
    const int count = std::min(holder.Metrics->Count(), int(shown.size()));
    for (int i = 0; i < count; ++i) {
        const TMetric& metric = *holder.Metrics->Get(i);
        const TShownValue& line = shown[size_t(i)];
        // ValueText formats a graded value; the two captions stand in for no data and
        // initializing.
        const std::string value = line.As == saValue    ? TBinderRules::ValueText(holder, metric, line.Value)
                                  : line.As == saNoData ? std::string(NoDataCaption)
                                                        : std::string(InitializingText);
        const std::string valueTag = TMonText::ColorTag(line.Color);
        // Example: with "CPU <m:0>, RAM <m:1>", i = 0 fills "<m:0>" in the property and i = 1
        // fills "<m:1>" in that result; a tag with no metric stays in the text, and a metric whose
        // tag is absent changes nothing.
        if (props.UseFormattedString) {
            if (std::optional<std::string> next = ReplacedTag(replaced ? text : props.FormattedString,
                                                              "<m:" + std::to_string(i) + ">",
                                                              valueTag + value + plainTag)) {
                text = std::move(*next);
                replaced = true;
            }
        } else if (props.ShowDescriptiveText)
            text += plainTag + TBinderRules::StripParenthesis(metric.DisplayName) + ": " + valueTag +
                    value + kLineBreak;
        else
            text += valueTag + value + kLineBreak;
    }
    // No tag matched, so the property itself is returned; text is still empty here, because the
    // formatted branch never appends.
    if (props.UseFormattedString && !replaced)
        return props.FormattedString;
    return text;
}

// ---- Widget ----------------------------------------------------------------------------------

// The view is made when the widget first goes into a frame: the model holds all it shows.
TTextComponentWidget::TTextComponentWidget() : TComponentWidget(ckText, nullptr), model_(TMonText::NewModel()) {}

// The view is built over the same shared model, so it shows whatever was set on the model before
// it existed.
QWidget* TTextComponentWidget::MakeView() { return new TMonText(nullptr, model_); }

TMonTextModel& TTextComponentWidget::Model() const { return *model_; }

void TTextComponentWidget::SetNoPaint(bool noPaint) {
    // The flag is set on both the widget and its model.
    TComponentWidget::SetNoPaint(noPaint);
    Model().SetNoPaint(noPaint);
}

// Inside a component frame the text scales with the page canvas.
TMonText* TTextComponentWidget::FramedView() const {
    // The cast assumes the made view is the TMonText that MakeView returns.
    auto* view = static_cast<TMonText*>(MadeView());
    if (!view)
        return nullptr;
    QWidget* frame = view->parentWidget();
    // Framed means parented by a TComponentFrame that has a parent of its own, with the view on
    // stage; that outer parent's height is the canvas height.
    const bool framed = dynamic_cast<TComponentFrame*>(frame) != nullptr && frame->parentWidget() &&
                        TVisualComponent::OnStage(view);
    // Set on every call, so a view taken out of its frame drops the old canvas height for 0.
    view->SetTemplateHeight(framed ? frame->parentWidget()->height() : 0);
    return view;
}

void TTextComponentWidget::Repaint() {
    if (TMonText* view = FramedView())
        view->Paint();
}

// Paints only when PaintedStateCurrent reports the painted state out of date, whereas Repaint
// always paints.
void TTextComponentWidget::RepaintChanged() {
    if (TMonText* view = FramedView(); view && !view->PaintedStateCurrent())
        view->Paint();
}

} // namespace zt
