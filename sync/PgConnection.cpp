#include "sync/PgConnection.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace morlane {

namespace {

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Why a connection attempt failed. libpq gives no error code for it, only
// its message and what it knows of the sign-in.
PgError connectFailure(PGconn* connection) {
    const std::string message = withoutTrailingBlanks(PQerrorMessage(connection));
    if (PQconnectionNeedsPassword(connection))
        return {CloudProblem::Kind::authentication, "the server asks for a password: " + message};
    if (message.find("authentication failed") != std::string::npos)
        return {CloudProblem::Kind::authentication, message};
    // Refused after the sign-in: a database that does not exist, or one the
    // user may not connect to.
    if (PQconnectionUsedPassword(connection)) return {CloudProblem::Kind::server, message};
    return {CloudProblem::Kind::unreachable, message};
}

// Polls the socket and the waker; 0 when the time ran out, -1 when woken.
int waitFor(int socket, short events, int wakeFd, int timeoutMs) {
    pollfd fds[2] = {{socket, events, 0}, {wakeFd, POLLIN, 0}};
    while (true) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 1;  // let libpq find out what is wrong with the socket
        if (fds[1].revents) return -1;
        return n;
    }
}

}  // namespace

PgWaker::PgWaker() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

PgWaker::~PgWaker() {
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

void PgWaker::wake() {
    const char byte = 1;
    // The pipe stays readable from now on; a full pipe is readable already.
    [[maybe_unused]] auto written = ::write(fds_[1], &byte, 1);
}

bool PgWaker::woken() const {
    pollfd fd{fds_[0], POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

PgResult::PgResult(pg_result* result) : result_(result) {}
PgResult::~PgResult() {
    if (result_) PQclear(result_);
}
PgResult::PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

int PgResult::rows() const {
    return result_ ? PQntuples(result_) : 0;
}

std::optional<std::string> PgResult::value(int row, int column) const {
    if (!result_ || PQgetisnull(result_, row, column)) return std::nullopt;
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

std::unique_ptr<PgConnection> PgConnection::open(const PgParameters& parameters,
                                                 const PgWaker& waker, std::chrono::seconds limit) {
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : parameters) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    if (waker.woken()) throw PgError(CloudProblem::Kind::interrupted, "sync is stopping");

    PGconn* c = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!c) throw PgError(CloudProblem::Kind::unreachable, "out of memory");
    auto give = [&](PgError error) -> PgError {
        PQfinish(c);
        return error;
    };
    if (PQstatus(c) == CONNECTION_BAD) throw give(connectFailure(c));

    const auto deadline = std::chrono::steady_clock::now() + limit;
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) throw give(connectFailure(c));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        const int woke =
            left <= 0 ? 0
                      : waitFor(PQsocket(c), status == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                                waker.fd(), static_cast<int>(left));
        if (woke < 0) throw give({CloudProblem::Kind::interrupted, "sync is stopping"});
        if (woke == 0)
            throw give({CloudProblem::Kind::unreachable, "timed out after " +
                                                             std::to_string(limit.count()) +
                                                             " s connecting to the server"});
        status = PQconnectPoll(c);
    }
    if (PQsetnonblocking(c, 1) != 0) throw give(connectFailure(c));
    // The server's notices ("already exists, skipping") are of no use here.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    std::unique_ptr<PgConnection> connection(new PgConnection(c, waker));
    // A statement waiting for a lock ends soon after we closed the connection
    // (servers from 14 on can tell), instead of going on to take the lock.
    if (PQserverVersion(c) >= 140000)
        connection->execute("SET client_connection_check_interval = '2s'");
    return connection;
}

PgConnection::PgConnection(pg_conn* connection, const PgWaker& waker)
    : connection_(connection), waker_(waker) {}

PgConnection::~PgConnection() {
    if (connection_) PQfinish(connection_);
}

bool PgConnection::usable() const {
    return connection_ && PQstatus(connection_) == CONNECTION_OK;
}

void PgConnection::fail(CloudProblem::Kind kind, const std::string& message,
                        const std::string& sqlstate) {
    // A call given up half-way leaves the session in the middle of a
    // statement or a transaction, maybe holding the zone's row lock: closed
    // at once, so the server rolls it back now and not when we go.
    if ((kind == CloudProblem::Kind::unreachable || kind == CloudProblem::Kind::interrupted) &&
        connection_) {
        PQfinish(connection_);
        connection_ = nullptr;
    }
    throw PgError(kind, message, sqlstate);
}

void PgConnection::awaitSocket(bool forWriting) {
    const int woke = waitFor(PQsocket(connection_), forWriting ? POLLOUT : POLLIN, waker_.fd(), -1);
    if (woke < 0) fail(CloudProblem::Kind::interrupted, "sync is stopping");
}

PgResult PgConnection::run(std::string_view sql, const PgValues& values) {
    if (!usable()) fail(CloudProblem::Kind::unreachable, "the connection was closed");
    std::vector<const char*> pointers;
    for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
    const std::string text(sql);
    if (!PQsendQueryParams(connection_, text.c_str(), static_cast<int>(pointers.size()), nullptr,
                           pointers.data(), nullptr, nullptr, 0))
        fail(CloudProblem::Kind::unreachable, withoutTrailingBlanks(PQerrorMessage(connection_)));
    return finish();
}

void PgConnection::execute(std::string_view sql) {
    if (!usable()) fail(CloudProblem::Kind::unreachable, "the connection was closed");
    const std::string text(sql);
    if (!PQsendQuery(connection_, text.c_str()))
        fail(CloudProblem::Kind::unreachable, withoutTrailingBlanks(PQerrorMessage(connection_)));
    finish();
}

PgResult PgConnection::finish() {
    int flushed;
    while ((flushed = PQflush(connection_)) == 1) awaitSocket(true);
    if (flushed < 0)
        fail(CloudProblem::Kind::unreachable, withoutTrailingBlanks(PQerrorMessage(connection_)));

    // Held so that a connection lost half-way through the results frees them.
    using Owned = std::unique_ptr<PGresult, void (*)(PGresult*)>;
    Owned kept(nullptr, PQclear);
    Owned error(nullptr, PQclear);
    while (true) {
        while (PQisBusy(connection_)) {
            awaitSocket(false);
            if (!PQconsumeInput(connection_))
                fail(CloudProblem::Kind::unreachable,
                     withoutTrailingBlanks(PQerrorMessage(connection_)));
        }
        Owned result(PQgetResult(connection_), PQclear);
        if (!result) break;
        const auto status = PQresultStatus(result.get());
        const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
                            status == PGRES_NONFATAL_ERROR;
        // The first error counts; without one, the last result.
        if (failed && !error)
            error = std::move(result);
        else if (!failed && !error)
            kept = std::move(result);
    }
    if (error) {
        const char* code = PQresultErrorField(error.get(), PG_DIAG_SQLSTATE);
        const std::string sqlstate = code ? code : "";
        const std::string message = withoutTrailingBlanks(PQresultErrorMessage(error.get()));
        // The server ended the session (shut down, or an administrator).
        const bool gone = PQstatus(connection_) == CONNECTION_BAD || sqlstate.starts_with("57P") ||
                          sqlstate.starts_with("08");
        fail(gone ? CloudProblem::Kind::unreachable : CloudProblem::Kind::server, message,
             sqlstate);
    }
    return PgResult(kept.release());
}

std::vector<std::string> PgConnection::waitForNotifications() {
    std::vector<std::string> payloads;
    while (true) {
        while (PGnotify* note = PQnotifies(connection_)) {
            payloads.emplace_back(note->extra ? note->extra : "");
            PQfreemem(note);
        }
        if (!payloads.empty()) return payloads;
        awaitSocket(false);
        if (!PQconsumeInput(connection_))
            fail(CloudProblem::Kind::unreachable,
                 withoutTrailingBlanks(PQerrorMessage(connection_)));
    }
}

std::string PgConnection::escapeIdentifier(std::string_view identifier) const {
    char* escaped = PQescapeIdentifier(connection_, identifier.data(), identifier.size());
    if (!escaped)
        throw PgError(CloudProblem::Kind::server,
                      withoutTrailingBlanks(PQerrorMessage(connection_)));
    std::string out(escaped);
    PQfreemem(escaped);
    return out;
}

}  // namespace morlane
