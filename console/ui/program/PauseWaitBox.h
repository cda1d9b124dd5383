#pragma once
// PauseAndWaitWithBox: PauseAndWait with the program's wait box.
//
// Once the wait has lasted setup.BoxDelay a TfrmPleaseWait shows the message with Cancel. The
// box has no parent: one parented to the main window would be disabled with it, Cancel
// included, and a hung plug-in call would then leave the console disabled for good. Until the
// box is up the wait serves no user input; once it is, the box is application-modal, so only
// its Cancel takes clicks.
//
// Threads: GUI thread only.
#include "console/core/PauseWait.h"

#include <QString>

namespace zt {

std::optional<TPauseHolds> PauseAndWaitWithBox(const std::vector<TLiveConnection*>& connections,
                                               const QString& message = QStringLiteral("Please wait..."),
                                               TPauseWaitSetup setup = {});

} // namespace zt
