/*
 * Keeps zones and records in PostgreSQL tables and reads them back as numbered changes. A batch of
 * writes raises its zone's last number, gives its writes the numbers in between and commits
 * together with a notification; a fetch returns what lies above the caller's token and a token to
 * go on from. The zone's epoch ties a token to one life of the zone. A PgError in these calls
 * becomes a returned problem, not an exception. The account check makes the tables the other calls
 * need.
 */
#include "sync/PostgresCloud.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/Utf8.h"
#include "sync/CloudFieldsJson.h"
#include "sync/CloudSchemaSql.h"
#include "sync/PostgresListener.h"

namespace morlane {

namespace {

// to_regclass gives NULL for a missing table instead of failing, so the answer is a plain true or
// false.
constexpr std::string_view tablesPresent =
    "SELECT to_regclass('morlane.zones') IS NOT NULL AND "
    "to_regclass('morlane.records') IS NOT NULL";

// The zone and, when its epoch is the token's, the records after the token:
// one statement, so one snapshot. A zone without records gives one row of
// NULL records; no zone gives no row.
constexpr std::string_view fetchSql = R"(
SELECT z.epoch::text, z.last_number, r.name, r.type, r.fields::text, r.change_number, r.deleted
FROM morlane.zones z
LEFT JOIN LATERAL (
    SELECT name, type, fields, change_number, deleted FROM morlane.records
    WHERE owner = current_user AND zone = z.name AND change_number > $2
    ORDER BY change_number LIMIT $3) r ON $4::text IS NULL OR z.epoch::text = $4
WHERE z.owner = current_user AND z.name = $1
ORDER BY r.change_number)";

// Numbers the batch after the zone's last change. The row lock this takes
// lasts to the commit, so batches of a zone commit in number order and a
// reader never sees a later number before an earlier one.
constexpr std::string_view numberSql =
    "UPDATE morlane.zones SET last_number = last_number + $2 "
    "WHERE owner = current_user AND name = $1 RETURNING last_number - $2, epoch::text";

// WITH ORDINALITY counts from 1, so with a base of 40 three writes get 41, 42 and 43. An existing
// record moves to its new number, so a fetch sees it once, in its latest state. A deletion stays
// as a marked row, which is how readers with an older token learn of it.
constexpr std::string_view writeSql = R"(
INSERT INTO morlane.records (owner, zone, name, type, fields, change_number, deleted, modified)
SELECT current_user, $1, r->>'name', r->>'type', r->'fields', $2::bigint + n,
       (r->>'deleted')::boolean, now()
FROM jsonb_array_elements($3::jsonb) WITH ORDINALITY AS batch(r, n)
ON CONFLICT (owner, zone, name) DO UPDATE SET
    type = excluded.type, fields = excluded.fields, change_number = excluded.change_number,
    deleted = excluded.deleted, modified = excluded.modified)";

// A refusal of one record's values: the other records can still go.
bool refusesValues(const PgError& error) {
    // SQLSTATE class 22 is a data exception, such as jsonb refusing an escaped NUL character;
    // class 54 is a program limit exceeded. Other server errors end the whole batch.
    return error.kind == CloudProblem::Kind::server &&
           (error.sqlstate.starts_with("22") || error.sqlstate.starts_with("54"));
}

CloudProblem problemOf(const PgError& error) {
    return error.problem();
}

// One write as an element of the batch's JSON array; throws
// CloudFieldsError when it cannot be written at all.
std::string writeJson(const CloudWrite& write) {
    // Checked first because nlohmann's dump throws its own exception on invalid UTF-8, which
    // modify does not catch; this way only the one record is refused.
    for (const auto* text : {&write.recordName, &write.recordType})
        if (!isValidUtf8(*text)) throw CloudFieldsError("text that is not UTF-8");
    nlohmann::json head = {{"name", write.recordName}, {"type", write.recordType}};
    std::string json = head.dump();
    // Taking off the closing brace lets the fields, already JSON text, be appended without parsing
    // them again.
    json.pop_back();
    json += ",\"deleted\":";
    json += write.deleted ? "true" : "false";
    json += ",\"fields\":";
    json += write.deleted ? "{}" : encodeCloudFields(write.fields);
    json += '}';
    return json;
}

struct EncodedWrite {
    std::string name;
    std::string json;
};

std::string arrayOf(const std::vector<EncodedWrite>& writes, std::size_t first, std::size_t count) {
    std::string json = "[";
    for (std::size_t i = first; i < first + count; ++i) {
        if (i > first) json += ',';
        json += writes[i].json;
    }
    return json + "]";
}

}  // namespace

PostgresCloud::PostgresCloud(PgParameters parameters) : parameters_(std::move(parameters)) {}

PostgresCloud::~PostgresCloud() = default;

// The old connection goes before the new one is opened, so when opening throws, none is left and
// the next call tries again. The reference holds only until the connection is replaced.
PgConnection& PostgresCloud::connection() {
    if (!connection_ || !connection_->usable()) {
        connection_.reset();
        connection_ = PgConnection::open(parameters_, waker_, connectLimit);
    }
    return *connection_;
}

void PostgresCloud::ensureSchema(PgConnection& c) {
    if (c.run(tablesPresent).text(0, 0) == "t") return;
    try {
        c.execute(cloudSchemaSql);
    } catch (const PgError& error) {
        if (error.kind != CloudProblem::Kind::server) throw;
        // If the script failed inside a transaction, the server refuses further queries until it
        // is ended, and the check below needs one. With no transaction open this only gives a
        // warning.
        c.execute("ROLLBACK");
        // Another machine may have made them meanwhile.
        if (c.run(tablesPresent).text(0, 0) == "t") return;
        throw PgError(CloudProblem::Kind::schema,
                      "The database has no Morlane tables and this user may not make them (" +
                          std::string(error.what()) + "). Run " + std::string(cloudSchemaFile) +
                          " once as the database's owner.");
    }
}

std::optional<CloudProblem> PostgresCloud::checkAccount() {
    // Always on a new connection: the old one may belong to a server that
    // has restarted since, which it finds out only when it is used.
    connection_.reset();
    try {
        ensureSchema(connection());
        return std::nullopt;
    } catch (const PgError& error) {
        return problemOf(error);
    }
}

std::optional<CloudProblem> PostgresCloud::createZone(const std::string& zone) {
    try {
        connection().run(
            "INSERT INTO morlane.zones (owner, name) VALUES (current_user, $1) "
            "ON CONFLICT DO NOTHING",
            {zone});
        return std::nullopt;
    } catch (const PgError& error) {
        return problemOf(error);
    }
}

CloudResult<CloudZoneChanges> PostgresCloud::fetchChanges(const std::string& zone,
                                                          const std::optional<CloudToken>& since,
                                                          std::size_t limit) {
    try {
        // One row beyond the limit is asked for, 101 for a limit of 100, to learn whether more is
        // waiting. Without a token the epoch is NULL and the join accepts the zone's records
        // whatever its epoch.
        const auto rows = connection().run(
            fetchSql, {zone, std::to_string(since ? since->number : 0), std::to_string(limit + 1),
                       since ? std::optional(since->epoch) : std::nullopt});
        if (rows.rows() == 0)
            return CloudProblem{CloudProblem::Kind::zoneNotFound,
                                "zone " + zone + " does not exist"};
        const auto epoch = rows.text(0, 0);
        const auto last = std::stoll(rows.text(0, 1));
        // With another epoch the join matched no records, so without this check the zone would
        // look merely unchanged.
        if (since && (since->epoch != epoch || since->number > last))
            return CloudProblem{CloudProblem::Kind::tokenExpired, "the zone was made again"};
        CloudZoneChanges changes;
        for (int row = 0; row < rows.rows(); ++row) {
            const auto name = rows.value(row, 2);
            if (!name) continue;
            if (changes.records.size() == limit) {
                changes.moreComing = true;
                break;
            }
            changes.records.push_back({{rows.text(row, 3), *name, {}},
                                       rows.text(row, 6) == "t",
                                       std::stoll(rows.text(row, 5))});
            try {
                changes.records.back().record.fields = decodeCloudFields(rows.text(row, 4));
            } catch (const CloudFieldsError&) {
                // Fields not written by sync: the record reads as incomplete.
            }
        }
        // With a limit of 2 and changes 6, 7 and 9, the token stops at 7 and the next fetch begins
        // at 9. With nothing left it takes the zone's last number, which may lie above the last
        // record's when a write was refused.
        changes.token = {epoch, changes.moreComing ? changes.records.back().number : last};
        return changes;
    } catch (const PgError& error) {
        return problemOf(error);
    }
}

CloudResult<CloudModifyOutcome> PostgresCloud::modify(const std::string& zone,
                                                      const std::vector<CloudWrite>& writes) {
    CloudModifyOutcome outcome;
    // The last write of each record, in batch order; values that cannot be
    // written at all never reach the server.
    std::vector<EncodedWrite> encoded;
    std::set<std::string> seen;
    // Walking backwards meets the last write first: A1, B1, A2 is collected as A2, B1 and turned
    // round to B1, A2. One INSERT with ON CONFLICT DO UPDATE may not touch a row twice, so a
    // repeated name would fail the batch. The name is noted before encoding, so a refused last
    // write is not replaced by an earlier one.
    for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
        if (!seen.insert(write->recordName).second) continue;
        try {
            encoded.push_back({write->recordName, writeJson(*write)});
        } catch (const CloudFieldsError& error) {
            outcome.refused.push_back({write->recordName, error.what()});
        }
    }
    std::reverse(encoded.begin(), encoded.end());
    std::reverse(outcome.refused.begin(), outcome.refused.end());
    if (encoded.empty()) return outcome;

    try {
        auto& c = connection();
        c.execute("BEGIN");
        try {
            const auto numbered = c.run(numberSql, {zone, std::to_string(encoded.size())});
            if (numbered.rows() == 0) {
                c.execute("ROLLBACK");
                return CloudProblem{CloudProblem::Kind::zoneNotFound,
                                    "zone " + zone + " does not exist"};
            }
            const auto base = std::stoll(numbered.text(0, 0));
            // Set after the numbering, so undoing a failed insert keeps the reserved numbers and
            // the row lock.
            c.execute("SAVEPOINT batch");
            try {
                c.run(writeSql, {zone, std::to_string(base), arrayOf(encoded, 0, encoded.size())});
                for (const auto& write : encoded) outcome.written.push_back(write.name);
            } catch (const PgError& error) {
                if (!refusesValues(error)) throw;
                // Find the records the server refuses, one savepoint each.
                c.execute("ROLLBACK TO SAVEPOINT batch");
                for (std::size_t i = 0; i < encoded.size(); ++i) {
                    c.execute("SAVEPOINT one");
                    try {
                        // A one-element array has ordinality 1, so base + i gives the number the
                        // record had in the whole batch: with base 40, the third (i = 2) gets 43.
                        // A refused record leaves a gap, which readers pass over.
                        c.run(writeSql, {zone, std::to_string(base + std::int64_t(i)),
                                         arrayOf(encoded, i, 1)});
                        c.execute("RELEASE SAVEPOINT one");
                        outcome.written.push_back(encoded[i].name);
                    } catch (const PgError& one) {
                        if (!refusesValues(one)) throw;
                        c.execute("ROLLBACK TO SAVEPOINT one");
                        outcome.refused.push_back({encoded[i].name, one.what()});
                    }
                }
            }
            // PostgreSQL delivers the notification at the commit, so a listener does not hear of a
            // number before it can be fetched. In FROM, the channel expression is a subquery
            // without rows while the channel's zone is missing, and pg_notify is then not called.
            if (!outcome.written.empty()) {
                outcome.number = base + std::int64_t(encoded.size());
                // Nobody listens before the channel's row is there.
                c.run(std::string("SELECT pg_notify(channel, json_build_object('zone', $1::text, "
                                  "'number', $2::bigint, 'epoch', $3::text)::text) FROM ") +
                          PostgresListener::channelSql() + " AS listened(channel)",
                      {zone, std::to_string(outcome.number), numbered.text(0, 1)});
            }
            c.execute("COMMIT");
        } catch (const PgError& error) {
            // On a usable connection the transaction must end, or the next call would run inside
            // it. A broken connection takes no more statements.
            if (c.usable() && error.kind == CloudProblem::Kind::server) c.execute("ROLLBACK");
            throw;
        }
        return outcome;
    } catch (const PgError& error) {
        return problemOf(error);
    }
}

std::unique_ptr<CloudPushListener> PostgresCloud::listen(CloudPushHandlers handlers) {
    return std::make_unique<PostgresListener>(parameters_, std::move(handlers));
}

void PostgresCloud::interrupt() {
    waker_.wake();
}

}  // namespace morlane
