#pragma once
// The rules every value binder shares: when a metric still shows "Initializing...", how a
// value reads and which colour it takes, and the hand-over of a reading to the metric model.
// Static routines over the holder and its metrics; callers hold the holder's lock.
#include "console/core/Misc.h"
#include "console/core/Metrics.h"

#include <QVariant>

#include <string>
#include <vector>

namespace zt {

class TComponentHolder;
class TReadingTime;

inline constexpr char InitializingText[] = "Initializing...";
inline constexpr char NoDataCaption[] = "[No data]";
inline constexpr char NotAvailableText[] = "N/A";

class TBinderRules {
public:
    // The text up to its first "(", blanks trimmed from both ends; a text without "(" as it is.
    static std::string StripParenthesis(const std::string& text);
    // The step's own flag, or the metric has not yet had its initial refreshes (the count is
    // the one before this delivery).
    static bool IsInitializing(const TMetric& metric, bool initializing);
    // The value is the no-data sentinel.
    static bool IsNoData(const QVariant& value);
    // Information components and textual metrics show texts, ungraded.
    static bool ShowsText(const TComponentHolder& holder, const TMetric& metric);
    // The value as a finite number; false for anything else.
    static bool AsNumber(const QVariant& value, double& number);
    // The value's own text followed by the suffix (texts), or formatted with format.
    static std::string ValueText(const TComponentHolder& holder, const TMetric& metric,
                                 const QVariant& value);
    // The band's colour (bandIndex filled) for numbers; severity 1 for texts; silver for a
    // value that cannot be graded.
    static TColor ValueColor(const TComponentHolder& holder, const TMetric& metric,
                             const QVariant& value, int& bandIndex);
    // The reading goes to the metric model (history and alarms).
    static void HandOver(TComponentHolder& holder, TMetric& metric, bool graded,
                         const std::vector<QVariant>& values,
                         const std::vector<std::string>& instances, const std::vector<int>& bands);
    // One value of a plain metric; time: see TMetricFuncts::AcceptValue.
    static void HandOver(TComponentHolder& holder, TMetric& metric, bool graded,
                         const QVariant& value, int band, TReadingTime* time = nullptr);
    // The colour with its lightness (0..240) lowered by amount, as the threshold bands of a
    // chart are drawn.
    static TColor Darker(TColor color, int amount);
};

} // namespace zt
