#pragma once

// The operations every stored record shares, written once for all of them
// (see RecordTraits.h for how a record describes itself). Each runs
// synchronously on the calling thread; a completion, when given, is called
// before the operation returns. Failures are written to the console with a
// fixed prefix and handed to the completion; nothing is thrown.

#include <optional>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "store/AppDatabase.h"
#include "store/RecordSql.h"
#include "store/SaveDatabaseConfiguration.h"
#include "store/SaveResult.h"

namespace morlane {

template <StoredRecord R>
struct Databasable {
    // Update-or-insert of one record in its own write transaction.
    static SaveResult save(AppDatabase& db, const R& record,
                           const SaveCompletion& completion = {}) {
        return report(
            "数据库save失败:",
            [&] { db.dbWriter().write([&](Connection& c) { upsertRecord(c, record); }); },
            completion);
    }

    // Saves the records in list order in one transaction, after the deletion
    // the configuration asks for, so a failure leaves the table as it was.
    // An empty list does nothing, whatever the configuration says.
    template <class Records>
    static SaveResult saveAll(AppDatabase& db, const Records& records,
                              const SaveDatabaseConfiguration& configuration,
                              const SaveCompletion& completion = {}) {
        if (std::empty(records)) return finish(true, completion);
        std::string prefix = "插入异常:";
        auto work = [&](Connection& connection) {
            prefix = "删除所有异常:";
            deleteFirst(connection, configuration);
            prefix = "插入异常:";
            for (const auto& record : records) upsertRecord(connection, recordOf(record));
        };
        return report(
            prefix,
            [&] {
                if (configuration.checkForeignKeys)
                    db.dbWriter().write(work);
                else
                    db.writeWithoutForeignKeys(work);
            },
            completion);
    }

    // Every row of the table, ordered when a term is given; empty on failure.
    static std::vector<R> fetchAll(AppDatabase& db, const std::optional<OrderTerm>& order = {}) {
        try {
            return db.dbWriter().read([&](Connection& c) { return fetchAllRecords<R>(c, order); });
        } catch (const DatabaseError& error) {
            consoleLine(std::string("读取异常:") + error.what());
            return {};
        }
    }

    // The rows whose column equals the value (compared as SQLite compares a
    // bound text with the column); empty on failure.
    static std::vector<R> fetchRecords(AppDatabase& db, const std::string& column,
                                       const std::string& value) {
        try {
            return db.dbWriter().read(
                [&](Connection& c) { return fetchRecordsWhere<R>(c, column, value); });
        } catch (const DatabaseError& error) {
            consoleLine(std::string("读取异常:") + error.what());
            return {};
        }
    }

    // Deletes the rows whose column equals the value, in its own transaction.
    static SaveResult deleteAll(AppDatabase& db, const std::string& column,
                                const std::string& value) {
        return report("删除所有异常:",
                      [&] {
                          db.dbWriter().write(
                              [&](Connection& c) { deleteWhere(c, tableOf<R>(), column, value); });
                      },
                      {});
    }

private:
    static void deleteFirst(Connection& connection,
                            const SaveDatabaseConfiguration& configuration) {
        if (configuration.deleteAll) {
            deleteEveryRow(connection, tableOf<R>());
        } else if (configuration.deleteColumn && configuration.deleteColumnValue) {
            deleteWhere(connection, tableOf<R>(), configuration.deleteColumnName,
                        *configuration.deleteColumnValue);
        }
    }

    static SaveResult finish(SaveResult result, const SaveCompletion& completion) {
        if (completion) completion(result);
        return result;
    }

    template <class Write>
    static SaveResult report(const std::string& prefix, Write&& write,
                             const SaveCompletion& completion) {
        try {
            write();
        } catch (const DatabaseError& error) {
            consoleLine(prefix + error.what());
            return finish(error, completion);
        }
        return finish(true, completion);
    }
};

// A save of a record together with its children (a message and its files, an
// assistant and its files): `work(connection, prefix)` writes them all in one
// write transaction, so that a failure at any step, or a crash, leaves none of
// them. `prefix` starts as `firstPrefix`; the work points it at the console
// prefix of the step under way, under which a failure is written. The result
// goes to the completion, when given, and is returned.
template <class Work>
SaveResult saveAsOneWrite(AppDatabase& db, std::string_view firstPrefix, Work&& work,
                          const SaveCompletion& completion = {}) {
    std::string_view prefix = firstPrefix;
    SaveResult result = true;
    try {
        db.dbWriter().write([&](Connection& connection) {
            work(connection, prefix);
            prefix = firstPrefix;  // a failed commit fails the save as a whole
        });
    } catch (const DatabaseError& error) {
        consoleLine(std::string(prefix) + error.what());
        result = error;
    }
    if (completion) completion(result);
    return result;
}

}  // namespace morlane
