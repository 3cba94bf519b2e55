/*
 * Lists the local paths among the locations of stored message attachments, read in one query and
 * filtered afterwards.
 */
#include "store/MessageFileReferences.h"

#include "platform/FileUrl.h"
#include "store/ConnectionPool.h"
#include "store/Row.h"

namespace morlane {

std::vector<std::filesystem::path> referencedLocalFiles(ConnectionPool& database) {
    const auto rows = database.read([](Connection& connection) {
        auto statement =
            connection.prepare("SELECT url FROM chatMessageFile WHERE url IS NOT NULL");
        return fetchRows(statement);
    });
    std::vector<std::filesystem::path> files;
    for (const auto& row : rows) {
        const auto* url = std::get_if<std::string>(&row.values().at(0));
        // An SQLite column can hold values other than text; such a row is skipped instead of
        // failing the whole list.
        if (!url) continue;
        const bool local = url->starts_with("file:") || url->starts_with("/");
        if (local) files.push_back(pathFromFileUrl(*url));
    }
    return files;
}

}  // namespace morlane
