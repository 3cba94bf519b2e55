#pragma once

#include <filesystem>

namespace morlane {

// The conversations and settings are the user's alone: their folders are
// 0700 and their files 0600, whatever the umask, and folders and files an
// earlier release left readable by others are tightened.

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

}  // namespace morlane
