#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
class DataSink;
}  // namespace httplib

namespace morlane::test {

// A real HTTP server on 127.0.0.1 (port chosen by the system) that records
// every request and answers with scripted replies: JSON, server-sent events
// cut at chosen bytes, stalls and error bodies. Never retried, never shared
// between tests.
class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string path;    // without the query
        std::string target;  // path and query as sent
        std::multimap<std::string, std::string> params;
        std::vector<std::pair<std::string, std::string>>
            headers;  // names lower-case, in arrival order
        // The raw body; empty for a multipart/form-data body, whose parts are
        // in `parts` (the HTTP library hands those over parsed only).
        std::string body;
        struct Part {
            std::string name;
            std::string fileName;
            std::string contentType;
            std::string content;
        };
        std::vector<Part> parts;

        // The first value of a header, "" when absent (name case ignored).
        std::string header(std::string_view name) const;
        bool hasHeader(std::string_view name) const;
    };

    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        // When not empty, the body is sent in these pieces, each flushed on
        // its own after a short pause, to make the client see separate
        // deliveries. `body` is then ignored.
        std::vector<std::string> pieces;
        // Holds the reply open after the pieces until release() or until the
        // client goes away.
        bool stallAfterPieces = false;
        // Drops the connection after the pieces, without ending the body
        // properly: a server that dies mid-reply.
        bool closeAfterPieces = false;
        // Sends the last piece again and again until the client goes away
        // (or the server stops): a reply that never ends.
        bool repeatLastPiece = false;
        std::vector<std::pair<std::string, std::string>> headers;

        static Reply json(std::string body, int status = 200);
        static Reply events(std::vector<std::string> pieces);
    };

    using Handler = std::function<Reply(const Request&)>;

    // PEM files of the certificate and key an HTTPS server presents.
    struct Tls {
        std::string certificateFile;
        std::string privateKeyFile;
    };

    LoopbackServer();
    // An HTTPS server: clients must trust the certificate to talk to it.
    explicit LoopbackServer(const Tls& tls);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" ("https://…" for an HTTPS server)
    std::string baseUrl() const;
    // "127.0.0.1:<port>", for clients that take a host.
    std::string hostAndPort() const;

    // The reply for "<METHOD> <path>" (path without query); requests that no
    // route matches get a 404 with a JSON error body.
    void route(const std::string& method, const std::string& path, Handler handler);
    void route(const std::string& method, const std::string& path, Reply reply);

    std::vector<Request> requests() const;
    // Waits (in real time, bounded) until `count` requests have arrived.
    [[nodiscard]] bool waitForRequests(
        std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Lets stalled replies finish.
    void release();
    // True once a stalled reply noticed that its client went away.
    [[nodiscard]] bool waitForDisconnect(
        std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server, bool tls);
    Reply dispatch(const Request& request);
    // Writes a reply given in pieces; false when the connection is to close.
    bool streamReply(const Reply& reply, int clientPort, httplib::DataSink& sink);
    bool noteDisconnect();
    bool isStopping() const;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Handler> routes_;
    std::vector<Request> requests_;
    bool released_ = false;
    bool stopping_ = false;
    bool disconnected_ = false;
};

}  // namespace morlane::test
