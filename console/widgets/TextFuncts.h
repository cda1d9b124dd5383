#pragma once
// TTextFuncts: the text widget's value binder. Every refresh builds the whole text once: the
// values in their band colours, one per line (optionally after the metric's name), or put in
// place of the "<m:index>" tags of a formatted string. A widget whose page is not on show
// builds it when the page shows.
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/ComponentWidget.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

class TMonText;
class TMonTextModel;

class TTextFuncts final : public TComponentBinder {
public:
    void InitComponent(TComponentHolder& holder) override;
    void ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) override;
    void ShowValues(TComponentHolder& holder, bool initializing, bool fresh,
                    const std::vector<QVariant>& values, const std::vector<bool>& refreshed) override;
    void ShowDeferred(TComponentHolder& holder) override;

    // The text model of a text holder; std::logic_error for any other widget.
    static TMonTextModel& TextOf(const TComponentHolder& holder);
    // text with every occurrence of tag replaced by replacement, left to right (text put in is
    // not searched again), made at its full size at once; nothing when text holds no tag.
    static std::optional<std::string> ReplacedTag(std::string_view text, std::string_view tag,
                                                  std::string_view replacement);

private:
    // The widget's whole text for the values as they were graded.
    static std::string ComposeText(const TComponentHolder& holder, const std::vector<TShownValue>& shown);
};

// The TEXT widget as its holder drives it.
class TTextComponentWidget final : public TComponentWidget {
public:
    TTextComponentWidget();
    TMonTextModel& Model() const;
    void SetNoPaint(bool noPaint) override;
    void Repaint() override;
    void RepaintChanged() override;
    void UpdateLayout() override { Repaint(); }

protected:
    QWidget* MakeView() override;

private:
    // The view with its canvas height brought up to date; null when it is gone or not made.
    TMonText* FramedView() const;

    std::shared_ptr<TMonTextModel> model_;
};

} // namespace zt
