#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ChatDefaultsKeys.h"
#include "foundation/Toaster.h"
#include "store/Row.h"
#include "store/SaveResult.h"
#include "tests/engine/EngineHarness.h"
#include "tests/support/ManualScheduler.h"

namespace morlane::test {

// Where the public back end takes chat completions.
inline constexpr const char* chatPath = "/v1/chat/completions";

// A view model over the engine harness's collaborators (a real database
// file in a temporary folder, in-memory settings and keychain, a loopback
// HTTPS server for the back end) on virtual time, with icon loading and the
// web-view pool recorded.
class EngineFixture : public ::testing::Test, public EngineHarness<> {
protected:
    EngineFixture() { bundle.resources["icon-chatgpt.png"] = "file:///bundle/icon-chatgpt.png"; }

    ChatViewModel& start() { return makeModel({.icons = &icons, .webViews = &webViews}); }

    // The public-API back end, pointed at the loopback server.
    void useLoopbackOpenAI() {
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", "sk-test");
        secrets.setText("OpenAIHost", loopback.server.hostAndPort());
    }

    // The public-API back end, a chosen model and the default assistant
    // stored, then the view model started: ready for a chat to be sent.
    void startReadyToChat() {
        useLoopbackOpenAI();
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
        ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
        start();
    }

    std::vector<Row> query(const std::string& sql) {
        return db->dbWriter().read([&](Connection& c) {
            auto statement = c.prepare(sql);
            return fetchRows(statement);
        });
    }
    std::int64_t count(const std::string& sql) {
        return std::get<std::int64_t>(query(sql).at(0).values().at(0));
    }
    void exec(const std::string& sql) {
        db->dbWriter().write([&](Connection& c) { c.execute(sql); });
    }
};

}  // namespace morlane::test
