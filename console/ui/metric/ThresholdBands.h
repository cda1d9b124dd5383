#pragma once
// The band editing of the metric properties dialog's "Thresholds" tab, without the grid: the
// rows the grid shows, adding, inserting and deleting bands, editing a band's end or
// severity, switching percentage mode, and carrying bound changes into the bands. Works on
// one metric's thresholds, against that metric's Min, Max and automatic flags.
#include <string>
#include <vector>

namespace zt {

class TMetric;

// A band as the grid shows it.
struct TBandRow {
    std::string Start;    // "Min", a number, or ">" and the previous band's end
    std::string End;      // "Max" or a number
    std::string Severity; // "1 - Lowest" to "6 - Extreme"
};

class TThresholdBandEditor {
public:
    explicit TThresholdBandEditor(TMetric& metric) : metric_(metric) {}

    std::vector<TBandRow> Rows() const;
    int Count() const;

    // A new last band of severity 5, the old last band ending at the boundary between them.
    void Add();
    // A new band of severity 1 before the band at row.
    void Insert(int row);
    // Removes the band at row; false (nothing changed) when it is the only one.
    bool Delete(int row);
    // A new end for the band at row (never the last): a number above the band's lower limit
    // and below the next band's end. False, with nothing changed, for anything else: the
    // cell then shows its former text again.
    bool EditEnd(int row, const std::string& text);
    // From the severity name's first digit.
    void SetSeverity(int row, int severity);

    // Percentage mode needs two fixed bounds with Max above Min (else the ends would be
    // divided by zero or by a negative range).
    bool PercentageAvailable() const;
    // Ends between the metric's values and percentages of its range; false when unavailable.
    bool SetPercentage(bool percentage);

    // After a minimum change: an automatic start, or the start at Min with every end below it
    // raised to it. After a maximum change: an open last band, or the last band ending at Max
    // with every other end above it lowered to it. Percentage bands are relative to the range
    // and stay as they are.
    void ApplyMin();
    void ApplyMax();

    // The range labels under the gauge.
    std::string MinLabel() const;
    std::string MaxLabel() const;

private:
    TMetric& metric_;
};

// The boundary put between two parts of a band: the middle of start and end, end - 1 with an
// open start, start + 1 with an open end, 1 when both are open.
float BandBoundary(bool startOpen, float start, bool endOpen, float end);

} // namespace zt
