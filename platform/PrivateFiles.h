#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace morlane {

// The conversations and settings are the user's alone: their folders are
// 0700 and their files 0600, whatever the umask, and folders and files an
// earlier release left readable by others are tightened. A folder whose
// contents are trusted because nobody else can reach it (a lock, a socket)
// is claimed instead: one that is not private is refused, never tightened,
// since someone else may have made it and may still be inside.

// Creates the folder (and any missing parents, which keep the umask's
// mode) with mode 0700; an existing one loses the group's and others'
// access. Throws std::filesystem_error.
void makePrivateFolder(const std::filesystem::path& folder);

// Creates the file empty with mode 0600 when it is missing; an existing one
// loses the group's and others' access. Throws std::filesystem_error.
void makePrivateFile(const std::filesystem::path& file);

// Creates the database file empty with mode 0600 when it is missing, and
// takes the group's and others' access from it and from its write-ahead
// log, shared-memory index and rollback journal where they exist. SQLite gives the log and the
// index it creates later the mode of the database file. Throws std::filesystem_error.
void makePrivateDatabaseFile(const std::filesystem::path& file);

// Makes sure `folder` is a folder this user alone can reach: made (mode 0700,
// parents as needed) when it is missing; an existing one must be a real
// folder, not a link, owned by this user, with no access for the group or
// others. Returns why the folder cannot be used; none when it can.
std::optional<std::string> claimPrivateFolder(const std::filesystem::path& folder);

}  // namespace morlane
