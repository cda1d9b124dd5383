#include "tests/support/FakeUpdateCheck.h"

namespace zt::test {

// Registered as the update check port for its lifetime, its last check starting at lastCheck.
FakeUpdateCheck::FakeUpdateCheck(double lastCheck) : last_(lastCheck) { SetUpdateCheckPort(this); }
FakeUpdateCheck::~FakeUpdateCheck() { SetUpdateCheckPort(nullptr); }

} // namespace zt::test
