#pragma once

#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morlane::test {

// The web pages of a program whose web engine serves remote debugging on
// 127.0.0.1 (QTWEBENGINE_REMOTE_DEBUGGING): the list its HTTP side gives,
// and scripts evaluated in a page over the page's WebSocket, so a test reads
// the DOM a person is looking at. Every call is bounded in time.
class DevToolsPages {
public:
    struct Page {
        std::string url;
        QUrl socket;  // the page's "ws://" debugging address
    };

    explicit DevToolsPages(int port) : port_(port) {}

    // The pages open now; empty, with `failure` set, when the server does
    // not answer or answers something else than a list.
    std::vector<Page> pages(std::string& failure) const;

    // The value of a script expression in the page, as JSON (objects and
    // arrays copied by value); nothing, with `failure` set, when the page
    // could not be reached or the script threw.
    static std::optional<nlohmann::json> evaluate(const Page& page, const std::string& expression,
                                                  std::string& failure);

private:
    int port_;
};

}  // namespace morlane::test
