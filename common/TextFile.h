#pragma once
// Reading and writing text files. Inside the program text is UTF-8; files written by the
// Windows version are 8-bit Windows-1252 and are decoded when read, unless they start with
// a UTF-8 byte order mark or are valid UTF-8 already. Saves go to a temp file that is then
// renamed over the old one, so a reader never sees half a file.
#include <string>
#include <string_view>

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

// The file a save to fileName writes (replaces or appends to): fileName itself, or where
// fileName's link leads when the link is this user's own and stands in a folder no other user
// may write (a link a user made on purpose; any other may have been put there to turn the
// save onto a file of the user's elsewhere, and one in a folder others may write, sticky or
// not, could be swapped for such a one). Links on the way are checked each alike. What it
// names must be a regular file or nothing yet: a fifo would hold the writer until something
// read it, and a device or a folder is no file to replace; none is ever opened for writing.
// False with the reason in *error ("Not a regular file", "Is a directory", or a sentence
// naming the link and where it leads).
bool ResolveWriteTarget(const std::string& fileName, std::string& target, std::string* error);

// Replaces the file with bytes: temp file beside it, flushed to disk, renamed over it. The
// file replaced is ResolveWriteTarget's: a target it refuses is left as it is, and the save
// fails with its reason.
bool WriteFileAtomic(const std::string& fileName, std::string_view bytes, std::string* error);

// Opens fileName's ResolveWriteTarget for appending (created 0600 where missing), never
// waiting on what took its place since the check: a descriptor of a regular file, or -1 with
// the reason in *error.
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
