#pragma once
// Reading and writing text files. Inside the program text is UTF-8; files written by the
// Windows version are 8-bit Windows-1252 and are decoded when read, unless they start with
// a UTF-8 byte order mark or are valid UTF-8 already. Saves go to a temp file that is then
// renamed over the old one, so a reader never sees half a file.
#include <string>
#include <string_view>

#include <sys/types.h>

namespace zt {

// The whole file as bytes. On failure false, with the system's reason in *error; anything
// but a regular file (links followed) is refused, as ReadFdBytes says.
bool ReadFileBytes(const std::string& fileName, std::string& bytes, std::string* error);

// Opens fileName for reading without waiting on it: a fifo put where a file belongs would
// otherwise hold the opener until something wrote to it. -1 with errno set on failure.
int OpenForReading(const std::string& fileName);
// The whole of fd's file as bytes. Only a regular file is read: a fifo or a device holds no
// file's text and may have no end, so it is refused with "Not a regular file" (a folder with
// "Is a directory"). False with the reason in *error.
bool ReadFdBytes(int fd, std::string& bytes, std::string* error);

// How a writer changes its file: replaces it whole (a new file renamed over it), or changes
// it in place (appends to it, or rewrites it through the same file).
enum class TWriteMode { Replace, InPlace };

// The file a save to fileName writes (replaces or appends to): fileName itself, or where
// fileName's link leads when the link is this user's own and stands in a folder no other user
// may write (a link a user made on purpose; any other may have been put there to turn the
// save onto a file of the user's elsewhere, and one in a folder others may write, sticky or
// not, could be swapped for such a one). Links on the way are checked each alike. What it
// names must be a regular file or nothing yet: a fifo would hold the writer until something
// read it, and a device or a folder is no file to replace; none is ever opened for writing.
// Changed in place, it must also be this user's own: another user's file put where the
// user's belongs is theirs to read, so nothing is added to it (replaced, it is another file
// that takes its place). False with the reason in *error ("Not a regular file", "Is a
// directory", ForeignFileText, or a sentence naming the link and where it leads).
bool ResolveWriteTarget(const std::string& fileName, std::string& target, std::string* error,
                        TWriteMode mode = TWriteMode::Replace);
// The reason a file of another user's is not changed in place.
inline constexpr char ForeignFileText[] = "Another user owns it";

// Replaces the file with bytes: temp file beside it, flushed to disk, renamed over it. The
// file replaced is ResolveWriteTarget's: a target it refuses is left as it is, and the save
// fails with its reason. The new file keeps the old one's permissions when the old one was
// this user's own; one that another user put there leaves none to keep (its new file is 0600).
bool WriteFileAtomic(const std::string& fileName, std::string_view bytes, std::string* error);

// Opens target (ResolveWriteTarget's answer in place) for changing it in place with flags
// (O_WRONLY or O_RDWR, with O_APPEND or O_TRUNC as wanted; O_CREAT for a file that may be
// missing, which is then made new with an exclusive create and mode). Whatever took the
// target's place since the check is never waited on nor followed, and is refused unless it is
// a regular file of this user's; O_TRUNC cuts the file only once it is known to be one. A
// descriptor, or -1 with the reason in *error, *refused telling a refusal (true) from a
// failure of the system (false).
int OpenInPlace(const std::string& target, int flags, mode_t mode, std::string* error, bool* refused = nullptr);

// Opens fileName's ResolveWriteTarget for appending (created 0600 where missing, only ever
// this user's own file): a descriptor of a regular file, or -1 with the reason in *error.
int OpenForAppend(const std::string& fileName, std::string* error);

// Writes all of bytes to fd, going on after short writes and interrupted calls. False with
// errno set when a write fails.
bool WriteAllToFd(int fd, std::string_view bytes);

// A new temp file name beside fileName for a write that renames it over fileName afterwards
// ("<file>.tmp-<pid>-<n>", unique in this process): every temp-and-rename writer names its
// temp file so, which is what IsAtomicWriteTemp and RemoveStaleWriteTemps recognise.
std::string AtomicWriteTempName(const std::string& fileName);
// A temp file name of AtomicWriteTempName ("<file>.tmp-<pid>-<n>"); its writer's process id in *pid.
bool IsAtomicWriteTemp(std::string_view name, long* pid = nullptr);
// Removes the temp files that writes of other processes left in folder and its subfolders
// down to depth levels (links not followed): their writers died between create and rename.
// Only for a folder no other running process writes to (the program folder, whose lock this
// process holds). Answers how many were removed.
int RemoveStaleWriteTemps(const std::string& folder, int depth);

bool IsValidUtf8(std::string_view bytes);
// The length of the valid UTF-8 sequence at the start of bytes (not empty), 0 when none starts
// there; its code point in *codePoint when given.
size_t Utf8SequenceLength(std::string_view bytes, unsigned* codePoint = nullptr);
// Bytes made valid UTF-8: valid text is kept as it is, and every byte that begins no whole,
// valid sequence (a character cut short, a stray byte, an overlong or surrogate form) becomes
// one U+FFFD, as Qt's decoder reads it. Texts of outside origin (names the kernel cuts at a byte
// count, whatever a program set) so come out the same at every reading, and the same as a
// QString made of the same bytes.
std::string ValidUtf8(std::string_view bytes);
// Windows-1252 to UTF-8; the five bytes that code page leaves undefined map to the C1
// controls of the same value, as Windows does.
std::string Windows1252ToUtf8(std::string_view bytes);
// The decoding rule for old files: a UTF-8 byte order mark is dropped and the rest kept,
// valid UTF-8 is kept, anything else is read as Windows-1252.
std::string DecodeWindowsText(std::string_view bytes);
// The same, taking the bytes over: valid UTF-8 (the common case) is not copied.
std::string DecodeWindowsText(std::string&& bytes);

// The file's text decoded as above, as lines each ended by CR LF. False with the reason in
// *error when the file cannot be read (text is then empty).
bool LoadTextFromFile(const std::string& fileName, std::string& text, std::string* error);
// Writes the text's lines, each ended by CR LF, as UTF-8. False with the reason in *error.
bool SaveTextToFile(const std::string& text, const std::string& fileName, std::string* error);

} // namespace zt
