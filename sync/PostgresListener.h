#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "sync/CloudDatabase.h"
#include "sync/PgConnection.h"

namespace morlane {

// Listens, on a connection and a thread of its own, on the channel every
// batch of the signed-in user is announced on. Destroying it ends the
// connection and joins the thread at once, whatever the server does.
class PostgresListener final : public CloudPushListener {
public:
    PostgresListener(PgParameters parameters, CloudPushHandlers handlers);
    ~PostgresListener() override;

    // The user's channel is named after a secret only the user's own rows
    // hold: the random epoch of a zone row of this name, made by the first
    // listener. Row-level security keeps it from other database users, who
    // could otherwise listen to the user's change numbers and send forged
    // pushes; a name computed from the user's name alone would let them.
    static constexpr std::string_view channelZone = "morlane.push-channel";
    // The channel, as an SQL expression computing it for the signed-in user
    // from the row named `channelZone`: NULL until the row is made.
    static std::string channelSql();

private:
    void run();

    PgParameters parameters_;
    CloudPushHandlers handlers_;
    PgWaker waker_;
    std::thread thread_;
};

}  // namespace morlane
