/*
 * Pins how paging queries, run creation bodies and run results turn into JSON and back. Each test
 * walks a table or a sample: a good case is encoded, decoded and compared, and a bad one names the
 * error kind, the coding path and in places the message that decoding must report. The run tests
 * start from one complete object and mostly change a single member through runWith, so an error
 * can be traced to that member. The expected JSON is in the order the encoder writes its keys, so
 * a reordered member shows up as a failure.
 */
#include <gtest/gtest.h>

#include "ai-records/Run.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::DecodingFailureCase;
using test::encodesTo;
using Items = std::vector<std::pair<std::string, std::string>>;

// No range is enforced on the limit: -5, 0 and 1000000 pass unchanged in both directions. A cursor
// counts as present even when it is the empty string, so after = "" still gives the item {"after",
// ""}, while nullopt gives neither an item nor a JSON key.
TEST(PageQuery, GivesQueryItemsInKeyOrderAndOnlyForPresentCursors) {
    struct Case {
        PageQuery query;
        Items items;
        const char* json;
    };
    const Case cases[] = {
        {{20, PageQuery::Order::asc, std::nullopt, std::nullopt},
         {{"limit", "20"}, {"order", "asc"}},
         R"({"limit":20,"order":"asc"})"},
        {{100, PageQuery::Order::desc, "msg_a", "msg_b"},
         {{"limit", "100"}, {"order", "desc"}, {"after", "msg_a"}, {"before", "msg_b"}},
         R"({"limit":100,"order":"desc","after":"msg_a","before":"msg_b"})"},
        {{7, PageQuery::Order::asc, std::nullopt, "msg_b"},
         {{"limit", "7"}, {"order", "asc"}, {"before", "msg_b"}},
         R"({"limit":7,"order":"asc","before":"msg_b"})"},
        {{0, PageQuery::Order::desc, "msg_a", std::nullopt},
         {{"limit", "0"}, {"order", "desc"}, {"after", "msg_a"}},
         R"({"limit":0,"order":"desc","after":"msg_a"})"},
        {{-5, PageQuery::Order::asc, "", std::nullopt},
         {{"limit", "-5"}, {"order", "asc"}, {"after", ""}},
         R"({"limit":-5,"order":"asc","after":""})"},
        {{1000000, PageQuery::Order::asc, std::nullopt, std::nullopt},
         {{"limit", "1000000"}, {"order", "asc"}},
         R"({"limit":1000000,"order":"asc"})"},
    };
    // Each case is checked three ways: as query items, as written JSON and as a value read back.
    // The JSON text doubles as the label that tells which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(c.query.queryItems(), c.items) << c.json;
        EXPECT_TRUE(encodesTo(c.query, c.json));
        EXPECT_EQ(decodeJSON<PageQuery>(c.json), c.query) << c.json;
    }
}

TEST(PageQuery, FailsOnBadLimitOrOrder) {
    // A missing key is reported at the object that lacks it, here the empty path of the top level,
    // while a bad value is reported at its own key. 20.5 is a number but not a whole one, so it is
    // dataCorrupted; "20" and true are of the wrong JSON type, so they are typeMismatch. Order
    // names must match exactly, case included.
    const DecodingFailureCase cases[] = {
        {R"({"order":"asc"})", Kind::keyNotFound, {}},
        {R"({"limit":"20","order":"asc"})", Kind::typeMismatch, {"limit"}},
        {R"({"limit":20.5,"order":"asc"})", Kind::dataCorrupted, {"limit"}},
        {R"({"limit":true,"order":"asc"})", Kind::typeMismatch, {"limit"}},
        {R"({"limit":20,"order":"ASC"})", Kind::dataCorrupted, {"order"}},
        {R"({"limit":20,"order":"ascending"})", Kind::dataCorrupted, {"order"}},
        {R"({"limit":20,"order":"asc","after":1})", Kind::typeMismatch, {"after"}},
    };
    test::expectDecodingFailures<PageQuery>(cases);
}

// An absent tool list and an empty one are different requests: nullopt leaves "tools" out, an
// empty vector writes []. Decoding must keep them apart too, which the comparison with the body
// after reading back checks.
TEST(RunCreate, WritesOnlyPresentOptionalsAndEmptyToolsAsAnArray) {
    struct Case {
        RunCreate body;
        const char* json;
    };
    const Case cases[] = {
        {{"asst_1", std::nullopt, std::nullopt, std::nullopt}, R"({"assistant_id":"asst_1"})"},
        {{"asst_1", std::nullopt, std::nullopt, std::vector<AssistantTool>{}},
         R"({"assistant_id":"asst_1","tools":[]})"},
        {{"asst_1", "gpt-4", "Be brief.", std::vector{AssistantTool::retrieval()}},
         R"({"assistant_id":"asst_1","model":"gpt-4","instructions":"Be brief.",)"
         R"("tools":[{"type":"retrieval"}]})"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(encodesTo(c.body, c.json));
        EXPECT_EQ(decodeJSON<RunCreate>(c.json), c.body) << c.json;
    }
    // One bad tool fails the whole body. The first tool is good, so the path has to name "Index
    // 1"; the last member of the case is the expected message.
    test::expectDecodingFailures<RunCreate>({
        {R"({"assistant_id":"a","tools":[{"type":"retrieval"},{"type":"x"}]})",
         Kind::dataCorrupted,
         {"tools", "Index 1", "type"},
         "Invalid tool type"},
        {R"({"model":"m"})", Kind::keyNotFound, {}},
    });
}

// A complete run; cases replace or remove one member at a time.
Json sampleRun() {
    // The null members are the optional ones. "metadata" is there as input without a counterpart
    // in the written form, so the sample cannot be compared directly with its own encoding.
    return Json::parse(R"({
        "id": "run_1", "object": "thread.run", "created_at": 1699063290,
        "thread_id": "thread_1", "assistant_id": "asst_1", "status": "queued",
        "required_action": null, "last_error": null, "expires_at": null,
        "started_at": 1699063291, "cancelled_at": null, "failed_at": null, "completed_at": null,
        "model": "gpt-4", "instructions": "", "tools": [{"type": "code_interpreter"}],
        "file_ids": [], "metadata": {}
    })");
}

// The value is JSON text, not a plain string: a string needs its own quotes, as in R"("paused")".
// An empty value removes the key, which the keyNotFound cases depend on. Each call starts from a
// new sample, so changes do not add up.
std::string runWith(std::string_view key, std::string_view value) {
    return test::withMember(sampleRun(), key, value);
}

// Null reads as absent and is then left out rather than written back as null. Empty is not absent:
// instructions "" and the empty file_ids list are both written.
TEST(RunResult, ReadsNullOptionalsAsAbsentAndOmitsThemWhenWritten) {
    const auto run = fromJson<RunResult>(sampleRun());
    EXPECT_EQ(run.status, RunResult::Status::queued);
    EXPECT_FALSE(run.requiredAction.has_value());
    EXPECT_FALSE(run.lastError.has_value());
    EXPECT_FALSE(run.expiresAt.has_value());
    EXPECT_EQ(run.startedAt, 1699063291);
    EXPECT_EQ(run.instructions, "");
    EXPECT_TRUE(run.fileIds.empty());
    EXPECT_TRUE(encodesTo(run,
                          R"({"id":"run_1","object":"thread.run","created_at":1699063290,)"
                          R"("thread_id":"thread_1","assistant_id":"asst_1","status":"queued",)"
                          R"("started_at":1699063291,"model":"gpt-4","instructions":"",)"
                          R"("tools":[{"type":"code_interpreter"}],"file_ids":[]})"));
}

TEST(RunResult, ReadsEveryStatus) {
    const std::pair<const char*, RunResult::Status> cases[] = {
        {"queued", RunResult::Status::queued},
        {"in_progress", RunResult::Status::inProgress},
        {"requires_action", RunResult::Status::requiresAction},
        {"cancelling", RunResult::Status::cancelling},
        {"cancelled", RunResult::Status::cancelled},
        {"failed", RunResult::Status::failed},
        {"completed", RunResult::Status::completed},
        {"expired", RunResult::Status::expired},
    };
    for (const auto& [raw, status] : cases) {
        // Json(raw).dump() adds the quotes that runWith needs, turning queued into "queued".
        const auto run = decodeJSON<RunResult>(runWith("status", Json(raw).dump()));
        EXPECT_EQ(run.status, status) << raw;
        EXPECT_EQ(toJson(run)["status"], raw);
    }
}

TEST(RunResult, KeepsRequiredToolCallsInOrderWithArgumentsUntouched) {
    // The status and the action are independent: a run that says requires_action but has a null
    // required_action still decodes, with no action.
    const auto run = decodeJSON<RunResult>(runWith("status", R"("requires_action")"));
    EXPECT_FALSE(run.requiredAction.has_value());

    // In this raw literal the backslashes belong to the JSON, so "arguments" decodes to {"x": 1, a
    // line break, then "y":[ ]} with its odd spacing. Parsing and rewriting the arguments would
    // lose that spacing, and would fail on the second call's "not json".
    const std::string action =
        R"({"type":"submit_tool_outputs","submit_tool_outputs":{"tool_calls":[
        {"id":"call_1","type":"function","function":{"name":"a","arguments":"{\"x\": 1,\n \"y\":[ ]}"}},
        {"id":"call_2","type":"function","function":{"name":"b","arguments":"not json"}}]}})";
    // Two more members change here, so the text from runWith is parsed again and edited as a Json
    // value.
    Json json = Json::parse(runWith("status", R"("requires_action")"));
    json["required_action"] = Json::parse(action);
    json["last_error"] = Json::parse(R"({"code":"rate_limit_exceeded","message":"Slow down"})");
    const auto waiting = fromJson<RunResult>(json);
    // The fatal assertions here and on the call count end the test before an empty optional or a
    // short list is accessed.
    ASSERT_TRUE(waiting.requiredAction.has_value());
    EXPECT_EQ(waiting.requiredAction->type, "submit_tool_outputs");
    const auto& calls = waiting.requiredAction->submitToolOutputs.toolCalls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, "call_1");
    EXPECT_EQ(calls[0].function.name, "a");
    EXPECT_EQ(calls[0].function.arguments, "{\"x\": 1,\n \"y\":[ ]}");
    EXPECT_EQ(calls[1].id, "call_2");
    EXPECT_EQ(calls[1].function.arguments, "not json");
    EXPECT_EQ(waiting.lastError, (RunResult::LastError{"rate_limit_exceeded", "Slow down"}));

    const Json written = toJson(waiting);
    EXPECT_EQ(written["required_action"], Json::parse(action));
    EXPECT_EQ(fromJson<RunResult>(written), waiting);
}

TEST(RunResult, FailsAtTheFirstBadFieldInKeyOrder) {
    // Instructions may be empty but not null or missing, and the two faults differ: null is
    // valueNotFound at the key, missing is keyNotFound at the enclosing object. By the same rule a
    // last_error without its message is reported at "last_error". 1e30 is a number, but too large
    // for a 64-bit integer, so it is dataCorrupted, not typeMismatch.
    const DecodingFailureCase cases[] = {
        {runWith("instructions", ""), Kind::keyNotFound, {}},
        {runWith("instructions", "null"), Kind::valueNotFound, {"instructions"}},
        {runWith("file_ids", ""), Kind::keyNotFound, {}},
        {runWith("status", R"("paused")"), Kind::dataCorrupted, {"status"}},
        {runWith("status", R"("Completed")"), Kind::dataCorrupted, {"status"}},
        {runWith("status", "null"), Kind::valueNotFound, {"status"}},
        {runWith("tools", R"([{"type":"code_interpreter"},{"type":"browser"}])"),
         Kind::dataCorrupted,
         {"tools", "Index 1", "type"},
         "Invalid tool type"},
        {runWith("created_at", "1.5"), Kind::dataCorrupted, {"created_at"}},
        {runWith("created_at", R"("1699063290")"), Kind::typeMismatch, {"created_at"}},
        {runWith("expires_at", "true"), Kind::typeMismatch, {"expires_at"}},
        {runWith("completed_at", "1e30"), Kind::dataCorrupted, {"completed_at"}},
        {runWith("last_error", R"({"code":"x"})"), Kind::keyNotFound, {"last_error"}},
        {runWith("required_action",
                 R"({"type":"submit_tool_outputs","submit_tool_outputs":{"tool_calls":[)"
                 R"({"id":"c","type":"function","function":{"name":"a","arguments":{}}}]}})"),
         Kind::typeMismatch,
         {"required_action", "submit_tool_outputs", "tool_calls", "Index 0", "function",
          "arguments"}},
        // "status" comes before "tools": its fault is the one reported.
        {[] {
             // This case needs two faults at once, which runWith cannot make, so a lambda called
             // on the spot builds the text. If tools were read first, the path would be "tools",
             // "Index 0", "type".
             Json run = sampleRun();
             run["status"] = "unknown";
             run["tools"] = Json::parse(R"([{"type":"browser"}])");
             return run.dump();
         }(),
         Kind::dataCorrupted,
         {"status"}},
    };
    test::expectDecodingFailures<RunResult>(cases);
}

}  // namespace
}  // namespace morlane
