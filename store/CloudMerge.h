#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "store/ChatAssistant.h"
#include "store/ChatAssistantFile.h"
#include "store/ChatPrompt.h"
#include "store/CloudAction.h"

namespace morlane {

class AppDatabase;

// The changes and deletions of one fetch, collected until it completes.
struct CloudChangeSet {
    std::vector<ChatAssistant> assistants;
    std::vector<ChatAssistantFile> files;
    std::vector<ChatPrompt> prompts;
    std::vector<std::string> deletedAssistants;
    std::vector<std::string> deletedFiles;
    // Record names of everything the fetch brought, deletions included.
    std::set<std::string> returned;
    // Every change and deletion, also those the merge has no use for (a
    // deleted prompt or tab icon).
    std::size_t events = 0;

    void add(const CloudAction::Change& change);
    void add(const CloudAction::Delete& deletion);
    bool empty() const { return events == 0; }
    std::size_t changes(Table table) const;
    std::size_t deletions(Table table) const;
};

// What a merge left out, one line per record, naming it and saying why.
struct CloudMergeReport {
    std::vector<std::string> skipped;
};

// Writes the changes of one complete fetch, and the zone's new token, in one
// transaction: a crash or a failed write keeps neither, so the next fetch
// starts again from the token before them. Foreign keys are not enforced
// (an assistant's icon may arrive later from the icon list), so the merge
// keeps the links itself:
// - prompts of the older library become assistants with the same id, stored
//   as not yet in the cloud so they go up; each prompt's record is deleted
//   in the cloud only once its assistant is stored there. A prompt never
//   replaces an assistant of its id that is stored here or that the fetch
//   changed or deleted: its record is just deleted;
// - assistants come before files, and a file whose assistant is neither
//   stored nor merged is left out;
// - a deleted assistant's conversations move to the default assistant
//   (stored when missing), then its files and its row go; the default
//   assistant itself is never deleted;
// - a fetched copy or deletion never replaces a row awaiting upload
//   (`isInCloud` false), and a record this machine deleted stays deleted;
// - when the fetch began from no token, rows marked as in the cloud that it
//   did not bring are marked as not in the cloud, so they go up again.
// Each record is written on its own savepoint: one that can never be written
// (a constraint or a value the store refuses) is left out and named, and
// never holds back the others. Any other failure fails the whole merge:
// throws DatabaseError, and nothing of it is kept.
CloudMergeReport mergeCloudChanges(AppDatabase& db, const CloudChangeSet& changes,
                                   const CloudAction::FetchComplete& complete,
                                   const ChatAssistant& defaultAssistant);

}  // namespace morlane
