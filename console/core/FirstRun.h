#pragma once
// The first start of a user's settings. This platform has no installer: the program folder the
// build makes is the installed program, with the packages it ships lying beside the executable.
// At the first start (no settings file yet) each of them is installed as Packages > Install
// Package installs it, and the local machine's connection of the Windows package is made, so
// the Connections window has something to connect. A value of its own records that this was
// done; later starts never do it again (a connection the user deletes stays deleted).
//
// Threads: the GUI thread only (the installer shows its refusals through the notifier).
#include <string>
#include <vector>

namespace zt {

// The product key's value that records the first start's set-up (dword 1).
inline constexpr char FirstRunDoneName[] = "FirstRunDone";
// The connection the first start makes: the Windows package on the local machine.
inline constexpr char FirstRunPackageName[] = "Windows";
inline constexpr char FirstRunConnectionName[] = "Windows - localhost";

// The package archives ("*.zpk") in folder, sorted by name; none when it cannot be read.
std::vector<std::string> ShippedPackages(const std::string& folder);

// Whether the first start's set-up has been recorded in the settings.
bool FirstRunDone();

// Installs every shipped package of folder, makes FirstRunConnectionName when the Windows
// package is installed and no such connection exists, and records the set-up as done. Answers
// the names of the packages it installed. The caller loads the new datasources afterwards.
std::vector<std::string> RunFirstStart(const std::string& shippedFolder);

} // namespace zt
