#pragma once

#include <filesystem>
#include <vector>

namespace morlane {

class ConnectionPool;

// The local files the stored messages refer to: every attachment whose
// location is a file URL or a plain path, as a path (escapes decoded).
// Remote addresses are left out. Runs on the calling thread.
std::vector<std::filesystem::path> referencedLocalFiles(ConnectionPool& database);

}  // namespace morlane
