#pragma once
// The error log window as the log writers reach it: while it shows a log, new entries of
// that log are handed to it as well. Callable from any thread; never blocks.
#include <string>

namespace zt {

class IErrorLogViewPort {
public:
    virtual ~IErrorLogViewPort() = default;
    // True while the window is open and shows the data-retrieval log (dataRetrieval true)
    // or the general log (false).
    virtual bool IsShowingLog(bool dataRetrieval) const = 0;
    // Queues one entry for display (the window drops it when it has closed meanwhile).
    virtual void AddNewError(const std::string& connection, const std::string& message,
                             double time) = 0;
};

// The registered error log window; null while there is none.
IErrorLogViewPort* ErrorLogViewOrNull();
void SetErrorLogViewPort(IErrorLogViewPort* port);

} // namespace zt
