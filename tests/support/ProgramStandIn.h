#pragma once
// Stand-ins for the desktop tools a test hands work to (the mail and open tools, a program):
// a shell script that writes its arguments, NUL-separated, to "<name>.args" beside it.
#include "tests/support/TempProgramFolder.h"

#include <string>
#include <vector>

namespace zt::test {

// Writes the script <name> into the folder and answers the file its arguments go to (written
// whole, through a rename). pause (shell sleep syntax, e.g. "0.3") keeps the tool running a
// while before it writes; exitCode is what it ends with.
std::string WriteArgumentRecorder(const TempProgramFolder& folder, const std::string& name,
                                  int exitCode = 0, const std::string& pause = "");

// The arguments a recorder wrote (empty when it has not written yet).
std::vector<std::string> RecordedArguments(const std::string& file);

// The "UnsentMail-..." files a mail hand-over saved in a folder.
std::vector<std::string> SavedMails(const std::string& folder);

} // namespace zt::test
