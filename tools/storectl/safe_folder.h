// The file system as storectl reaches it: every walk goes from a folder the
// caller named, one component at a time through handles, never following a
// link, and every file it writes is created exclusively under a unique name
// beside its target and then moved over it. So a data folder, which this
// program never trusts, cannot lead it to read or write anything outside.
#ifndef LOBBYSTORE_TOOLS_STORECTL_SAFE_FOLDER_H_
#define LOBBYSTORE_TOOLS_STORECTL_SAFE_FOLDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host_cipher.h"

namespace storectl::safe {

// A path beneath a root, one name per part, each exactly as the file system
// spells it (on POSIX the raw bytes of the name).
using Parts = std::vector<std::string>;

enum class EntryType { kFile, kFolder, kLink, kOther };

struct Entry {
  std::string name;
  EntryType type;
};

// The entries of the folder at parts beneath root, "." and ".." left out.
// False, with the reason, when the folder cannot be opened as a folder that
// is no link.
bool ListFolder(const std::string& root, const Parts& parts,
                std::vector<Entry>* entries, std::string* error);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text);

// What is wrong with a listed name for this program, or nothing.
std::string NameProblem(const std::string& name);

struct ReadOutcome {
  enum class Status { kRead, kHeld, kTooLarge, kFailed };
  Status status = Status::kFailed;
  Bytes bytes;
  uint32_t mode = 0;  // the file's permission bits
  std::string error;
};

// Reads a regular file whole, taking the whole-file lock the library's
// share mode takes (exclusive or shared), refusing a link anywhere on the
// way and a file larger than limit.
ReadOutcome ReadFile(const std::string& root, const Parts& parts,
                     bool exclusive, uint64_t limit);

// Whether root exists as a folder (the root itself may be a link: it is the
// caller's own choice).
bool FolderExists(const std::string& root);

// Writes bytes to a new file beside parts (made exclusively, refusing
// links) and moves it over parts, making the missing folders on the way
// (mode 0700 for none, else their own). The folders on the way and the
// name itself must not be links. mode is the new file's permission bits.
bool WriteFile(const std::string& root, const Parts& parts, const Bytes& bytes,
               uint32_t mode, std::string* error);

// The permission bits of the regular file at parts, or 0 when there is none.
uint32_t ModeOf(const std::string& root, const Parts& parts);

// Moves the file or folder at from over to (both beneath root). Refuses a
// link at to's name. No folders are made.
bool Move(const std::string& root, const Parts& from, const Parts& to,
          std::string* error);

// Makes the folder at parts; false when it cannot be made or is there.
bool MakeFolder(const std::string& root, const Parts& parts);

// What is at parts, seen without following anything: nothing (a folder on
// the way may be missing too), a regular file, or something in the way (a
// link at the name or on the way, a folder, a device, ...).
enum class Presence { kAbsent, kFile, kBlocked };
Presence PresenceOf(const std::string& root, const Parts& parts);

// Removes the tree at parts, never entering a link inside it; with no parts,
// the root itself when it is an empty folder.
bool RemoveTree(const std::string& root, const Parts& parts);

// The mode a new file gets when no source gives one (0666 less the umask).
uint32_t DefaultFileMode();

// Writes text to a file the user named (the folder it is in is the user's
// own choice): a new file beside it, made exclusively, then moved over it; a
// link at the name is refused.
bool WriteOutputFile(const std::string& path, const std::string& text,
                     uint32_t mode, std::string* error);

// Splits a '/' separated relative path; false when a part is empty, "." or
// "..", so that the path stays beneath its root.
bool SplitRelative(const std::string& relative, Parts* parts);

}  // namespace storectl::safe

#endif  // LOBBYSTORE_TOOLS_STORECTL_SAFE_FOLDER_H_
