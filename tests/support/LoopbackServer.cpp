#include "tests/support/LoopbackServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace morlane::test {

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The pause between pieces: long enough for the client to read each piece
// as its own delivery on a loopback connection.
constexpr auto piecePause = std::chrono::milliseconds(15);

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// True once the client of the connection between the two ports has closed
// it. The HTTP library only notices a closed peer when a write fails, and
// over TLS not even then until more is written, so the stall looks at the
// socket itself: the peer's FIN shows as POLLRDHUP whatever data is pending,
// and a reset socket no longer has a peer at all (while the reply is being
// written its socket is certainly open, so not finding it connected means
// the client reset it).
bool peerHasClosed(int serverPort, int clientPort) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        if (portOf(local) != serverPort || portOf(peer) != clientPort) continue;
        pollfd p{.fd = fd, .events = POLLRDHUP, .revents = 0};
        return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    return true;
}

}  // namespace

std::string LoopbackServer::Request::header(std::string_view name) const {
    const std::string key = lowercased(name);
    for (const auto& [k, v] : headers)
        if (k == key) return v;
    return {};
}

bool LoopbackServer::Request::hasHeader(std::string_view name) const {
    const std::string key = lowercased(name);
    return std::ranges::any_of(headers, [&](const auto& h) { return h.first == key; });
}

LoopbackServer::Reply LoopbackServer::Reply::json(std::string body, int status) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

LoopbackServer::Reply LoopbackServer::Reply::events(std::vector<std::string> pieces) {
    Reply reply;
    reply.contentType = "text/event-stream";
    reply.pieces = std::move(pieces);
    return reply;
}

LoopbackServer::LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>(), false) {}

LoopbackServer::LoopbackServer(const Tls& tls)
    : LoopbackServer(std::make_unique<httplib::SSLServer>(tls.certificateFile.c_str(),
                                                          tls.privateKeyFile.c_str()),
                     true) {}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server, bool tls)
    : server_(std::move(server)), tls_(tls) {
    if (!server_->is_valid()) throw std::runtime_error("loopback server could not be set up");
    auto handle = [this](const httplib::Request& in, httplib::Response& out, std::string body,
                         std::vector<Request::Part> parts) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        request.target = in.target;
        request.body = std::move(body);
        request.parts = std::move(parts);
        for (const auto& [k, v] : in.params) request.params.emplace(k, v);
        // httplib keeps headers in a map; arrival order is lost, name case kept.
        for (const auto& [k, v] : in.headers) request.headers.emplace_back(lowercased(k), v);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        changed_.notify_all();

        Reply reply = dispatch(request);
        out.status = reply.status;
        for (const auto& [k, v] : reply.headers) out.set_header(k, v);
        if (reply.pieces.empty() && !reply.stallAfterPieces && !reply.closeAfterPieces) {
            out.set_content(reply.body, reply.contentType);
            return;
        }
        const int clientPort = in.remote_port;
        out.set_chunked_content_provider(
            reply.contentType, [this, reply, clientPort](std::size_t, httplib::DataSink& sink) {
                for (const auto& piece : reply.pieces) {
                    // A failed write means the client has gone too; a write
                    // into a socket the client has just closed can still
                    // succeed, so the socket is looked at after each pause.
                    const bool written = sink.write(piece.data(), piece.size());
                    if (written) std::this_thread::sleep_for(piecePause);
                    if (!written || peerHasClosed(port_, clientPort)) {
                        std::lock_guard lock(mutex_);
                        disconnected_ = true;
                        changed_.notify_all();
                        return false;
                    }
                }
                if (reply.closeAfterPieces) return false;
                if (reply.stallAfterPieces) {
                    std::unique_lock lock(mutex_);
                    while (!released_ && !stopping_) {
                        if (!sink.is_writable() || peerHasClosed(port_, clientPort)) {
                            disconnected_ = true;
                            changed_.notify_all();
                            return false;
                        }
                        changed_.wait_for(lock, std::chrono::milliseconds(10));
                    }
                }
                sink.done();
                return true;
            });
    };

    server_->Get(".*", [handle](const httplib::Request& in, httplib::Response& out) {
        handle(in, out, in.body, {});
    });
    server_->Delete(".*", [handle](const httplib::Request& in, httplib::Response& out) {
        handle(in, out, in.body, {});
    });
    // Raw bodies for POST so tests can compare bytes; multipart bodies come
    // as parts, the only form the library gives them in.
    server_->Post(".*", [handle](const httplib::Request& in, httplib::Response& out,
                                 const httplib::ContentReader& reader) {
        std::string body;
        std::vector<Request::Part> parts;
        if (in.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& header) {
                    parts.push_back({header.name, header.filename, header.content_type, {}});
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    parts.back().content.append(data, length);
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
        }
        handle(in, out, std::move(body), std::move(parts));
    });

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > limit)
            throw std::runtime_error("loopback server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::baseUrl() const {
    return (tls_ ? "https://" : "http://") + hostAndPort();
}

std::string LoopbackServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = std::move(handler);
}

void LoopbackServer::route(const std::string& method, const std::string& path, Reply reply) {
    route(method, path, [reply](const Request&) { return reply; });
}

LoopbackServer::Reply LoopbackServer::dispatch(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        const auto it = routes_.find(request.method + " " + request.path);
        if (it != routes_.end()) handler = it->second;
    }
    if (!handler) {
        return Reply::json(R"({"error":{"message":"no route for )" + request.method + " " +
                               request.path + R"(","type":"invalid_request_error"}})",
                           404);
    }
    return handler(request);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void LoopbackServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

bool LoopbackServer::waitForDisconnect(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return disconnected_; });
}

}  // namespace morlane::test
