#include "tests/support/LoopbackServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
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

// True once the client of the connection between the two loopback ports has
// closed it. The HTTP library only notices a closed peer when a write fails,
// and over TLS not even then until more is written, so the server asks the
// kernel about the connection itself: its server side is established until
// the client's FIN (close-wait) or reset (gone). The kernel's table is read
// rather than this process's descriptors, which the client's threads open and
// close all the while.
bool peerHasClosed(int serverPort, int clientPort) {
    constexpr int established = 0x01;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
        // "  sl  local_address rem_address   st ...", addresses as hex "IP:PORT".
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state)) continue;
        const auto portOf = [](const std::string& address) {
            const auto colon = address.find(':');
            return colon == std::string::npos ? -1
                                              : std::stoi(address.substr(colon + 1), nullptr, 16);
        };
        if (portOf(local) == serverPort && portOf(remote) == clientPort &&
            std::stoi(state, nullptr, 16) == established)
            return false;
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
        // The type is copied out first: the provider below takes the reply.
        const std::string contentType = reply.contentType;
        out.set_chunked_content_provider(contentType, [this, reply = std::move(reply), clientPort](
                                                          std::size_t, httplib::DataSink& sink) {
            return streamReply(reply, clientPort, sink);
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

bool LoopbackServer::streamReply(const Reply& reply, int clientPort, httplib::DataSink& sink) {
    // A failed write means the client has gone too; a write into a socket the
    // client has just closed can still succeed, so the connection is looked
    // at after each pause.
    const auto send = [&](const std::string& piece) {
        const bool written = sink.write(piece.data(), piece.size());
        if (written) std::this_thread::sleep_for(piecePause);
        return written && !peerHasClosed(port_, clientPort);
    };
    for (const auto& piece : reply.pieces)
        if (!send(piece)) return noteDisconnect();
    while (reply.repeatLastPiece && !reply.pieces.empty() && !isStopping())
        if (!send(reply.pieces.back())) return noteDisconnect();
    if (reply.closeAfterPieces) return false;
    if (reply.stallAfterPieces) {
        std::unique_lock lock(mutex_);
        while (!released_ && !stopping_) {
            if (!sink.is_writable() || peerHasClosed(port_, clientPort)) {
                lock.unlock();
                return noteDisconnect();
            }
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    sink.done();
    return true;
}

bool LoopbackServer::noteDisconnect() {
    {
        std::lock_guard lock(mutex_);
        disconnected_ = true;
    }
    changed_.notify_all();
    return false;
}

bool LoopbackServer::isStopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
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
