#include "tests/support/ProgramStandIn.h"

#include <filesystem>
#include <fstream>

namespace zt::test {

namespace fs = std::filesystem;

std::string WriteArgumentRecorder(const TempProgramFolder& folder, const std::string& name,
                                  int exitCode, const std::string& pause) {
    const std::string out = folder.File(name + ".args");
    // Writing to a .part file and then renaming it means a reader sees either no file or the whole
    // list, never a half-written one.
    folder.WriteFile(name, "#!/bin/sh\n" + (pause.empty() ? "" : "sleep " + pause + "\n") +
                               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out +
                               ".part'\nmv '" + out + ".part' '" + out + "'\nexit " +
                               std::to_string(exitCode) + "\n");
    // This replaces the mode outright with owner read, write and execute, which the shell needs in
    // order to run the script.
    fs::permissions(folder.File(name), fs::perms::owner_all);
    return out;
}

std::vector<std::string> RecordedArguments(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

std::vector<std::string> SavedMails(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("UnsentMail-", 0) == 0)
            files.push_back(entry.path().string());
    return files;
}

} // namespace zt::test
