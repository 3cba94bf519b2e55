/*
 * Collects the changes and deletions of one fetch and applies them to the database in a single
 * write. The change set sorts events by table and notes their record names. The merge weighs those
 * names, the isInCloud flag of stored rows and the deletions pending at its start to decide what
 * may be written. Its passes depend on their order: prompts, assistants, files, deleted files,
 * deleted assistants, then the marking of unreturned rows and the token. A refused record ends up
 * in the report, while other database errors leave by exception.
 */
#include "store/CloudMerge.h"

#include <algorithm>
#include <chrono>

#include "store/AppDatabase.h"
#include "store/CloudPendingDeletes.h"
#include "store/CloudTokenItem.h"
#include "store/RecordSql.h"

namespace morlane {

void CloudChangeSet::add(const CloudAction::Change& change) {
    ++events;
    std::visit(
        [&](const auto& record) {
            using R = std::decay_t<decltype(record)>;
            // The record's own type picks the list, not change.table. The last branch takes
            // whatever is neither an assistant nor a file, so a new alternative in
            // CloudRecordValue would be treated as a prompt until it gets a branch.
            if constexpr (std::is_same_v<R, ChatAssistant>) {
                returned.insert(cloudRecordName(Table::chatAssistant, record.id));
                assistants.push_back(record);
            } else if constexpr (std::is_same_v<R, ChatAssistantFile>) {
                returned.insert(cloudRecordName(Table::chatAssistantFile, record.id));
                files.push_back(record);
            } else {
                returned.insert(cloudRecordName(Table::chatPrompt, record.id));
                prompts.push_back(record);
            }
        },
        change.record);
}

void CloudChangeSet::add(const CloudAction::Delete& deletion) {
    ++events;
    // Deletions from other tables leave just their name and the count, which is enough to make
    // empty() false so that the set is not taken for one without events.
    returned.insert(cloudRecordName(deletion.table, deletion.recordId));
    if (deletion.table == Table::chatAssistant) deletedAssistants.push_back(deletion.recordId);
    if (deletion.table == Table::chatAssistantFile) deletedFiles.push_back(deletion.recordId);
}

std::size_t CloudChangeSet::changes(Table table) const {
    switch (table) {
        case Table::chatAssistant:
            return assistants.size();
        case Table::chatAssistantFile:
            return files.size();
        case Table::chatPrompt:
            return prompts.size();
        default:
            return 0;
    }
}

std::size_t CloudChangeSet::deletions(Table table) const {
    if (table == Table::chatAssistant) return deletedAssistants.size();
    if (table == Table::chatAssistantFile) return deletedFiles.size();
    return 0;
}

namespace {

// A record that can never be written as it is: a constraint or a value the
// store refuses. Anything else (a full disk, a lock) fails the whole merge,
// to be fetched and tried again.
bool refusesRecord(const DatabaseError& error) {
    constexpr int tooBig = 18, constraint = 19, mismatch = 20;
    // SQLite keeps the primary result code in the low byte and details above it. A unique
    // violation, 2067, is 8 * 256 + 19, so the mask gives 19, a constraint. The recordLayer code
    // is compared unmasked.
    const int primary = error.code() & 0xff;
    return error.code() == DatabaseError::recordLayer || primary == tooBig ||
           primary == constraint || primary == mismatch;
}

// The merge of one change set inside its transaction.
class Merge {
public:
    // The pending names are read once, before any pass. Deletions that the prompts pass adds later
    // are therefore not in the set, and deletedHere answers for the state before the merge.
    Merge(Connection& c, const ChatAssistant& defaultAssistant, CloudMergeReport& report)
        : c_(c),
          defaultAssistant_(defaultAssistant),
          report_(report),
          pendingDeletes_(CloudPendingDeletes::names(c)) {}

    // A prompt stands for an assistant of its id only while there is none:
    // an assistant stored here, or changed or deleted in the cloud, is the
    // newer form, and the prompt's record merely never left the cloud.
    void prompts(const std::vector<ChatPrompt>& prompts, const std::set<std::string>& fetched) {
        for (const auto& prompt : prompts) {
            auto assistant = ChatAssistant::fromPrompt(prompt);
            const auto assistantName = cloudRecordName(Table::chatAssistant, assistant.id);
            const CloudItem promptItem{
                Table::chatPrompt, cloudRecordName(Table::chatPrompt, prompt.id), {}};
            // Three answers matter: none means no such assistant, false means one waiting for
            // upload, true means one already in the cloud.
            const auto stored = rowInCloud(Table::chatAssistant, assistant.id);
            if (deletedHere(assistantName) || fetched.contains(assistantName) || stored == true) {
                // Added without a name to wait for, the deletion is ready at once, even if an
                // earlier merge had left it waiting for the assistant.
                isolated(promptItem.recordName,
                         [&] { CloudPendingDeletes::add(c_, {promptItem}); });
                continue;
            }
            isolated(promptItem.recordName, [&] {
                // Not in the cloud yet: it goes up after the merge, and only
                // then does the prompt's record leave the cloud.
                assistant.isInCloud = false;
                // An assistant already waiting for upload keeps its local content; only the
                // prompt's deletion is tied to it again.
                if (!stored) upsertRecord(c_, assistant);
                CloudPendingDeletes::add(c_, {promptItem}, assistantName);
            });
        }
    }

    void assistants(const std::vector<ChatAssistant>& assistants) {
        for (const auto& assistant : assistants) {
            const auto name = cloudRecordName(Table::chatAssistant, assistant.id);
            // A row awaiting upload holds local edits that the fetched copy would overwrite.
            if (deletedHere(name) || awaitingUpload(Table::chatAssistant, assistant.id)) continue;
            isolated(name, [&] { upsertRecord(c_, assistant); });
        }
    }

    void files(const std::vector<ChatAssistantFile>& files) {
        for (const auto& file : files) {
            const auto name = cloudRecordName(Table::chatAssistantFile, file.id);
            if (deletedHere(name) || awaitingUpload(Table::chatAssistantFile, file.id)) continue;
            // This runs after the assistants pass, so an assistant from the same fetch already
            // counts as stored. With foreign keys off, the database itself would accept the
            // orphan.
            if (!rowExists(Table::chatAssistant, file.assistantId)) {
                report_.skipped.push_back(name + ": its assistant " + file.assistantId +
                                          " is not stored");
                continue;
            }
            isolated(name, [&] { upsertRecord(c_, file); });
        }
    }

    void deletedFiles(const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            // Only an existing row marked false is held back. An id with no row passes through,
            // and its delete matches nothing.
            if (awaitingUpload(Table::chatAssistantFile, id)) continue;
            isolated(cloudRecordName(Table::chatAssistantFile, id),
                     [&] { deleteWhere(c_, tableOf<ChatAssistantFile>(), "id", id); });
        }
    }

    void deletedAssistants(const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            if (id == ChatAssistant::defaultAssistantId) continue;
            // Skipping unknown ids also keeps deleteAssistant from storing the default assistant
            // when there is nothing to delete.
            if (!rowExists(Table::chatAssistant, id) || awaitingUpload(Table::chatAssistant, id))
                continue;
            isolated(cloudRecordName(Table::chatAssistant, id), [&] { deleteAssistant(id); });
        }
    }

    // Rows marked as in the cloud that a fetch of the whole zone did not bring.
    void markUnreturned(const std::set<std::string>& returned) {
        for (Table table : {Table::chatAssistant, Table::chatAssistantFile}) {
            const std::string t = quotedIdentifier(tableName(table));
            // The ids are gathered before any update, so the query is not walking rows while the
            // column it filters on changes.
            std::vector<std::string> missing;
            auto select = c_.prepare("SELECT \"id\" FROM " + t + " WHERE \"isInCloud\" = 1");
            while (select.step()) {
                auto id = std::get<std::string>(select.column(0));
                if (!returned.contains(cloudRecordName(table, id)))
                    missing.push_back(std::move(id));
            }
            for (const auto& id : missing) {
                auto update = c_.cached("UPDATE " + t + " SET \"isInCloud\" = 0 WHERE \"id\" = ?");
                update.bind(1, id);
                update.run();
            }
        }
    }

private:
    // The default assistant is stored first so the moved conversations point at a row that exists.
    // Files are deleted by hand because no cascade runs while foreign keys are off.
    void deleteAssistant(const std::string& id) {
        insertRecordIfMissing(c_, defaultAssistant_);
        auto move =
            c_.cached("UPDATE \"chatConversation\" SET \"promptId\" = ? WHERE \"promptId\" = ?");
        move.bind(1, std::string(ChatAssistant::defaultAssistantId));
        move.bind(2, id);
        move.run();
        deleteWhere(c_, tableOf<ChatAssistantFile>(), "assistantId", id);
        deleteWhere(c_, tableOf<ChatAssistant>(), "id", id);
    }

    bool deletedHere(const std::string& recordName) const {
        return pendingDeletes_.contains(recordName);
    }

    // Whether a row with the id exists, and whether it waits for its upload.
    std::optional<bool> rowInCloud(Table table, const std::string& id) {
        auto select = c_.cached("SELECT \"isInCloud\" FROM " + quotedIdentifier(tableName(table)) +
                                " WHERE \"id\" = ?");
        select.bind(1, id);
        if (!select.step()) return std::nullopt;
        const auto value = select.column(0);
        // A flag that is null or not an integer reads as false, so such a row counts as awaiting
        // upload and is not overwritten.
        const auto* flag = std::get_if<std::int64_t>(&value);
        return flag && *flag != 0;
    }
    bool rowExists(Table table, const std::string& id) { return rowInCloud(table, id).has_value(); }
    bool awaitingUpload(Table table, const std::string& id) {
        // A missing row gives an empty optional, which differs from one holding false, so it does
        // not count as waiting.
        return rowInCloud(table, id) == std::optional(false);
    }

    // Runs one record's writes on a savepoint inside the open transaction. A refused record is
    // undone alone and named in the report; any other error is thrown on, to end the whole merge.
    template <class Write>
    void isolated(const std::string& recordName, Write&& write) {
        c_.execute("SAVEPOINT cloud_record");
        try {
            write();
            c_.execute("RELEASE cloud_record");
        } catch (const DatabaseError& error) {
            if (!refusesRecord(error)) throw;
            // Rolling back to a savepoint undoes its writes but leaves it open, so it must still
            // be released before the next record opens its own.
            c_.tryExecute("ROLLBACK TO cloud_record");
            c_.tryExecute("RELEASE cloud_record");
            report_.skipped.push_back(recordName + ": " + error.what());
        }
    }

    Connection& c_;
    const ChatAssistant& defaultAssistant_;
    CloudMergeReport& report_;
    std::set<std::string> pendingDeletes_;
};

void storeToken(Connection& c, const CloudAction::FetchComplete& complete) {
    upsertRecord(c, CloudTokenItem{.zoneName = complete.zoneName,
                                   .tokenData = complete.token,
                                   .createdAt = std::chrono::system_clock::now()});
}

}  // namespace

CloudMergeReport mergeCloudChanges(AppDatabase& db, const CloudChangeSet& changes,
                                   const CloudAction::FetchComplete& complete,
                                   const ChatAssistant& defaultAssistant) {
    CloudMergeReport report;
    db.writeWithoutForeignKeys([&](Connection& c) {
        // Starting from an empty list means a body run a second time would not name records twice.
        report.skipped.clear();
        Merge merge(c, defaultAssistant, report);
        // Fetched assistants are not stored yet at this point, so this pass learns of them from
        // the returned names.
        merge.prompts(changes.prompts, changes.returned);
        merge.assistants(changes.assistants);
        merge.files(changes.files);
        merge.deletedFiles(changes.deletedFiles);
        merge.deletedAssistants(changes.deletedAssistants);
        if (complete.fromStart) merge.markUnreturned(changes.returned);
        // A fetch without a token still has its changes written, and the token stored earlier
        // stays as it was.
        if (complete.token) storeToken(c, complete);
    });
    return report;
}

}  // namespace morlane
