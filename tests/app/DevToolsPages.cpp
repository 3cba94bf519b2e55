/*
 * Asks a web engine's debugging server for its open pages over HTTP, then evaluates a script in
 * one of them over a WebSocket opened for that call alone. A page's socket address comes from the
 * list. Errors are returned as text in `failure` beside an empty result.
 */
#include "tests/app/DevToolsPages.h"

#include <httplib.h>

#include "tests/app/LoopbackWebSocket.h"

namespace morlane::test {

namespace {

constexpr int callLimitMs = 10000;

}  // namespace

std::vector<DevToolsPages::Page> DevToolsPages::pages(std::string& failure) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const auto answer = client.Get("/json/list");
    if (!answer) {
        failure = "the debugging server does not answer: " + httplib::to_string(answer.error());
        return {};
    }
    // Parsing without exceptions turns a malformed body into a discarded value, which is not an
    // array and so fails the check below.
    const auto list = nlohmann::json::parse(answer->body, nullptr, false);
    if (answer->status != 200 || !list.is_array()) {
        failure = "not a list of pages: " + answer->body;
        return {};
    }
    std::vector<Page> found;
    for (const auto& target : list) {
        // A target another client holds has no address of its own.
        if (target.value("type", "") != "page" || !target.contains("webSocketDebuggerUrl"))
            continue;
        found.push_back({target.value("url", ""),
                         QUrl(QString::fromStdString(target.value("webSocketDebuggerUrl", "")))});
    }
    return found;
}

std::optional<nlohmann::json> DevToolsPages::evaluate(const Page& page,
                                                      const std::string& expression,
                                                      std::string& failure) {
    // One deadline covers the connection and each receive, so a page that keeps sending events
    // cannot stretch the call.
    const QDeadlineTimer deadline(callLimitMs);
    LoopbackWebSocket socket(page.socket, deadline);
    constexpr int callId = 1;
    const nlohmann::json call = {{"id", callId},
                                 {"method", "Runtime.evaluate"},
                                 {"params", {{"expression", expression}, {"returnByValue", true}}}};
    if (!socket.send(QByteArray::fromStdString(call.dump()))) {
        failure = socket.failure();
        return std::nullopt;
    }
    // Events the page sends meanwhile come before the answer; skip them.
    while (const auto message = socket.receive(deadline)) {
        const auto answer = nlohmann::json::parse(message->toStdString(), nullptr, false);
        // Events carry no id and read as 0, which differs from callId.
        if (!answer.is_object() || answer.value("id", 0) != callId) continue;
        if (answer.contains("error")) {
            failure = answer["error"].dump();
            return std::nullopt;
        }
        // Two results are nested: for 1+1 the answer is
        // {"id":1,"result":{"result":{"type":"number","value":2}}}. The outer one belongs to the
        // call, the inner one to the script.
        const auto result = answer.value("result", nlohmann::json::object());
        if (result.contains("exceptionDetails")) {
            failure = result["exceptionDetails"].dump();
            return std::nullopt;
        }
        // (No value at all: the expression gave undefined.)
        return result.value("result", nlohmann::json::object()).value("value", nlohmann::json());
    }
    // Reached when receive gives no message before the answer has come.
    failure = socket.failure();
    return std::nullopt;
}

}  // namespace morlane::test
