#pragma once
// Folders every deliverable may need, without Qt.
#include <string>
#include <string_view>

namespace zt {

// The folder for temporary files, ending in "/": $TMPDIR, else /tmp, else /var/tmp, the first
// that exists or can be created. Throws std::runtime_error "TempFolder: <reason>" when none
// can be had.
std::string TempFolder();

// This user's own folder for temporary files, ending in "/": "zentharion-<uid>" inside
// TempFolder(), made 0700 when missing. The temporary folder is shared by every user, who may
// plant a link under any name there; inside this folder no other user can create, replace or
// rename anything, so what is written there lands where it was meant to. Accepted only as a
// real folder (not a link) of this user's; a folder of ours that lets others in is closed to
// them first. Throws std::runtime_error "TempFolder: <reason>" when it cannot be had.
std::string PrivateTempFolder();

// Replaces folder/name with bytes, folder being a folder of this user's that no other user may
// write (PrivateTempFolder()): the folder is opened without following a link and checked
// again, the bytes go to a new file made there (never an existing one, never through a link,
// mode 0600) that is then renamed over name. False with the reason in *error.
bool WritePrivateFile(const std::string& folder, const std::string& name, std::string_view bytes,
                      std::string* error);

// Whether new files can be made in folder: one is made there under a name no one can foresee,
// with an exclusive create (whatever another user planted there, a link among it, is never
// opened), and removed again. False with the system's reason in *reason.
bool FolderTakesFiles(const std::string& folder, std::string* reason);

} // namespace zt
