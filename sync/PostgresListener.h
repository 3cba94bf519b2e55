#pragma once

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

    // The channel of the signed-in user, as SQL computes it; batches notify
    // the same expression.
    static constexpr const char* channelSql = "'morlane_' || md5(current_user::text)";

private:
    void run();

    PgParameters parameters_;
    CloudPushHandlers handlers_;
    PgWaker waker_;
    std::thread thread_;
};

}  // namespace morlane
