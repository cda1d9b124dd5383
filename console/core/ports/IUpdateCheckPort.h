#pragma once
// The update check as the rest of the core sees it: when the last check ran and how to start
// one. The owner of the program's life (the main window) keeps the date and runs the check.
namespace zt {

class IUpdateCheckPort {
public:
    virtual ~IUpdateCheckPort() = default;
    // GUI thread. Local time, as a day number, of the last check started (0: none yet).
    virtual double LastUpdateCheck() const = 0;
    virtual void SetLastUpdateCheck(double when) = 0;
    // GUI thread: starts one automatic check in the background and returns at once.
    virtual void StartUpdateCheck() = 0;
};

IUpdateCheckPort* UpdateCheckOrNull(); // null until one is registered
void SetUpdateCheckPort(IUpdateCheckPort* port);

} // namespace zt
