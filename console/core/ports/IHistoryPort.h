#pragma once
// The live connection's history store as the metric model feeds it.
#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace zt {

// One reading for IHistoryPort::AddAll. Value points at the reading's value where its metric
// keeps it; it must stay there until AddAll returns.
struct THistoryReading {
    int HistoryId = 0;
    bool Textual = false;
    std::uint8_t Severity = 0;
    const QVariant* Value = nullptr;
    double Time = 0;
};

class IHistoryPort {
public:
    virtual ~IHistoryPort() = default;
    // Appends one reading recorded under historyId (a metric's own id or its group master's).
    // A textual reading is kept as text, any other as a number. time is a day number.
    // Called from the connection's refresh thread, and from the GUI thread while that thread
    // is paused, so an implementation guards its buffer itself.
    virtual void Add(int historyId, bool textual, const QVariant& value, uint8_t severity,
                     double time) = 0;
    // The readings of one holder's refresh, in their order, as Add would take them one by one;
    // a store that guards its buffer takes its guard once for them all.
    virtual void AddAll(const THistoryReading* readings, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            Add(readings[i].HistoryId, readings[i].Textual, *readings[i].Value,
                readings[i].Severity, readings[i].Time);
    }
};

} // namespace zt
