#pragma once
// The threshold bands of a metric: an ordered list of bands, each ending at a value (or open
// upwards) and carrying a severity 1 to 6, above a start value (or an open start). Grading takes
// the first band whose end reaches the value; fitting moves the bands to bounds fetched from the
// datasource and tells the user so.
#include "console/core/Misc.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zt {

class TThreshold {
public:
    float EndValue = 0; // MaxSingleValue when EndAuto
    bool EndAuto = false;
    std::uint8_t Severity = 1;
};

// The bands of one metric, as a vector would hold them. Up to InlineBands live in place, so
// grading a value reads no memory apart from its metric; more go to the heap.
class TBandList {
public:
    static constexpr std::size_t InlineBands = 6;
    using value_type = TThreshold;
    using iterator = TThreshold*;
    using const_iterator = const TThreshold*;

    iterator begin() { return Data(); }
    iterator end() { return Data() + size_; }
    const_iterator begin() const { return Data(); }
    const_iterator end() const { return Data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    TThreshold& operator[](std::size_t index) { return Data()[index]; }
    const TThreshold& operator[](std::size_t index) const { return Data()[index]; }
    TThreshold& at(std::size_t index) { return Data()[Checked(index)]; }
    const TThreshold& at(std::size_t index) const { return Data()[Checked(index)]; }
    TThreshold& back() { return Data()[size_ - 1]; }
    const TThreshold& back() const { return Data()[size_ - 1]; }

    void clear() {
        heap_.clear();
        size_ = 0;
    }
    void push_back(const TThreshold& band) { insert(end(), band); }
    iterator insert(const_iterator at, const TThreshold& band);
    iterator erase(const_iterator at);

private:
    bool OnHeap() const { return size_ > InlineBands; }
    TThreshold* Data() { return OnHeap() ? heap_.data() : inline_.data(); }
    const TThreshold* Data() const { return OnHeap() ? heap_.data() : inline_.data(); }
    std::size_t Checked(std::size_t index) const {
        if (index >= size_)
            throw std::out_of_range("TBandList: no band " + std::to_string(index));
        return index;
    }

    std::array<TThreshold, InlineBands> inline_{};
    std::vector<TThreshold> heap_; // all the bands while there are more than InlineBands
    std::size_t size_ = 0;
};

class TThresholds {
public:
    TBandList Items;              // lowest band first
    bool Percentage = false;      // start and ends are percent of the metric's Min..Max
    float StartValue = 0;         // MinSingleValue for an automatic start
    bool StartAuto = false;

    // Appends a band (an open one ends at MaxSingleValue, whatever endValue is); its index.
    int Add(bool endAuto, std::uint8_t severity, float endValue);
    // Inserts a closed band before the band at index.
    void Insert(int index, std::uint8_t severity, float endValue);
    void Delete(int index);
    TThreshold& Get(int index) { return Items.at(static_cast<size_t>(index)); }
    const TThreshold& Get(int index) const { return Items.at(static_cast<size_t>(index)); }
    void Clear() { Items.clear(); }
    int Count() const { return static_cast<int>(Items.size()); }
    // One band of severity 1 from the start (open when startAuto) to the end (open when
    // endAuto). The StartAuto field is left as it was.
    void Reset(bool startAuto, bool endAuto, float startValue, float endValue);
};

// The colour of the band that grades value; bandIndex gets the band's index. With no bands:
// clNone, and bandIndex is left alone.
TColor ThresholdColor(const TThresholds& thresholds, int& bandIndex, double value, double max,
                      double min);

// What the fitting notice names: the metric (display name and instance caption), the holder's
// catalogue object and the caption of the page's tree item.
struct TThresholdNotice {
    std::string MetricCaption;
    std::string ObjectName;
    std::string PageCaption;
};

// Fit the bands to a maximum or minimum fetched from the datasource. Bands in percentage mode,
// an open last band (for the maximum) and an automatic start (for the minimum) are left alone.
// After a change the notice box is shown (queued when not in the GUI thread, so a refresh thread
// never waits for the user). Both answer whether the bands changed.
bool AdjustThresholdsToMax(TThresholds& thresholds, double max, const TThresholdNotice& notice);
bool AdjustThresholdsToMin(TThresholds& thresholds, double min, const TThresholdNotice& notice);

// The notice's caption and text.
extern const char ThresholdNoticeCaption[];
std::string ThresholdNoticeText(bool forMaximum, const TThresholdNotice& notice);

} // namespace zt
