/*
 * Turns database notifications into callbacks on a thread of its own. The thread connects, makes
 * the row that names the channel if it is missing, listens, reports being connected and then hands
 * on each payload that parses as a push. The first PgError ends it, reported as lost unless a wake
 * caused it; nothing here connects again.
 */
#include "sync/PostgresListener.h"

#include <nlohmann/json.hpp>

#include "sync/PostgresCloud.h"

namespace morlane {

namespace {

// Payloads are written by our own batches; anything else is ignored.
std::optional<CloudPush> pushOf(const std::string& payload) {
    // With false as the last argument, broken JSON gives a discarded value instead of an
    // exception, and the next check drops it.
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto zone = json.find("zone");
    const auto number = json.find("number");
    if (zone == json.end() || !zone->is_string() || number == json.end() ||
        !number->is_number_integer())
        return std::nullopt;
    CloudPush push{zone->get<std::string>(), number->get<std::int64_t>(), {}};
    if (const auto epoch = json.find("epoch"); epoch != json.end() && epoch->is_string())
        push.epoch = epoch->get<std::string>();
    return push;
}

}  // namespace

PostgresListener::PostgresListener(PgParameters parameters, CloudPushHandlers handlers)
    : parameters_(std::move(parameters)), handlers_(std::move(handlers)) {
    // Started in the body, once the members that run uses are constructed. Handlers are called on
    // this thread, so none may destroy the listener, which would join itself.
    thread_ = std::thread([this] { run(); });
}

PostgresListener::~PostgresListener() {
    waker_.wake();
    thread_.join();
}

std::string PostgresListener::channelSql() {
    // The zone's name is a constant without quotes, so it goes in as a
    // literal and the expression needs no parameter of its own.
    return "(SELECT 'morlane_' || replace(epoch::text, '-', '') FROM morlane.zones "
           "WHERE owner = current_user AND name = '" +
           std::string(channelZone) + "')";
}

void PostgresListener::run() {
    try {
        auto c = PgConnection::open(parameters_, waker_, PostgresCloud::connectLimit);
        c->run(
            "INSERT INTO morlane.zones (owner, name) VALUES (current_user, $1) "
            "ON CONFLICT DO NOTHING",
            {std::string(channelZone)});
        const auto channel = c->run("SELECT " + channelSql()).text(0, 0);
        c->execute("LISTEN " + c->escapeIdentifier(channel));
        // Comes after LISTEN, so batches committed from here on are announced; earlier ones have
        // to be fetched.
        if (handlers_.connected) handlers_.connected();
        while (true) {
            for (const auto& payload : c->waitForNotifications())
                if (auto push = pushOf(payload); push && handlers_.push) handlers_.push(*push);
        }
    } catch (const PgError& error) {
        if (error.kind != CloudProblem::Kind::interrupted && handlers_.lost)
            handlers_.lost(error.problem());
    }
}

}  // namespace morlane
