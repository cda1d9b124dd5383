#pragma once
// The live connection's history store as the metric model feeds it (one reading per call).
#include <QVariant>

#include <cstdint>

namespace zt {

class IHistoryPort {
public:
    virtual ~IHistoryPort() = default;
    // Appends one reading recorded under historyId (a metric's own id or its group master's).
    // A textual reading is kept as text, any other as a number. time is a day number.
    // Called from the connection's refresh thread, and from the GUI thread while that thread
    // is paused, so an implementation guards its buffer itself.
    virtual void Add(int historyId, bool textual, const QVariant& value, uint8_t severity,
                     double time) = 0;
};

} // namespace zt
