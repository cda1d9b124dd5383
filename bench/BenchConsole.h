#pragma once
// The console started in a benchmark's own process, as the benchmarks of the real main window
// run it: boxes through the benchmark's notifier, no freeze watchdog (a long measured step is
// no freeze).
#include "console/core/ports/INotifierPort.h"
#include "console/ui/main/Program.h"

#include <cstdio>
#include <memory>

namespace zt::bench {

// Null, the exit code printed, when the console ended at once.
inline std::unique_ptr<TConsoleProgram> StartConsole(INotifierPort& notifier) {
    TConsoleOptions options;
    options.Notifier = &notifier;
    options.Watchdog = false;
    auto program = std::make_unique<TConsoleProgram>(options);
    if (program->Start())
        return program;
    std::fprintf(stderr, "the console did not start (exit %d)\n", program->ExitCode);
    return nullptr;
}

} // namespace zt::bench
