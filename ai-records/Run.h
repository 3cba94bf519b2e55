/*
 * Holds the records for paging through lists, starting a run and reading its state, with the
 * tables that tie them to their wire form. `RawValues` pairs enum cases with strings, and `Coding`
 * pairs keys with member pointers. `RunResult` nests several records, each with a table of its
 * own, so a change to one level stays in that level's struct and table. `PageQuery` also has
 * `queryItems`, which gives the same parameters as URL query items.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai-records/AssistantTool.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// Paging parameters of a list operation.
struct PageQuery {
    enum class Order { asc, desc };

    // No range is checked, and `queryItems` writes the value as it stands: a default query yields
    // limit "0" and order "asc", so a caller who wants a page size sets it.
    std::int64_t limit = 0;
    Order order = Order::asc;
    // An empty string counts as present and yields an item with an empty value. `after` and
    // `before` are independent; if both are set, both are written.
    std::optional<std::string> after;
    std::optional<std::string> before;

    // One URL query item per field that holds a value, named by its key, in
    // key order: "limit", "order", then "after" and "before" when present.
    std::vector<std::pair<std::string, std::string>> queryItems() const;

    bool operator==(const PageQuery&) const = default;
};

// The body that starts a run of an assistant on a thread.
struct RunCreate {
    std::string assistantId;
    // Optional, so that an unset member stays distinct from an empty text.
    std::optional<std::string> model;
    std::optional<std::string> instructions;
    std::optional<std::vector<AssistantTool>> tools;  // an empty list is still written

    bool operator==(const RunCreate&) const = default;
};

// A run as the service reports it.
struct RunResult {
    // The wire strings come from the `RawValues` table and not from these names: `inProgress`
    // pairs with "in_progress". A new case needs a pair there to have a string.
    enum class Status {
        queued,
        inProgress,
        requiresAction,
        cancelling,
        cancelled,
        failed,
        completed,
        expired
    };

    // What the run waits for. This client only reports it; it answers no
    // tool calls.
    struct RequiredAction {
        struct SubmitToolOutput {
            struct ToolCall {
                struct Function {
                    std::string name;
                    std::string arguments;  // JSON text exactly as sent, never parsed
                    // `arguments` compares as text, so equal JSON with different spacing is
                    // unequal.
                    bool operator==(const Function&) const = default;
                };

                std::string id;
                std::string type;
                Function function;
                bool operator==(const ToolCall&) const = default;
            };

            std::vector<ToolCall> toolCalls;
            bool operator==(const SubmitToolOutput&) const = default;
        };

        std::string type;
        // One object despite the plural; the list is `toolCalls` inside it.
        SubmitToolOutput submitToolOutputs;
        bool operator==(const RequiredAction&) const = default;
    };

    // Why the run failed.
    struct LastError {
        // Kept as text and not as an enum, so a code this client doesn't know can still be held.
        std::string code;
        std::string message;
        bool operator==(const LastError&) const = default;
    };

    std::string id;
    std::string object;
    std::int64_t createdAt = 0;
    std::string threadId;
    std::string assistantId;
    // A freshly made record already says `queued`, so this value alone doesn't show that a report
    // was read.
    Status status = Status::queued;
    std::optional<RequiredAction> requiredAction;
    std::optional<LastError> lastError;
    // Each of these times is optional by itself, and nothing here ties them to `status`: a
    // `completed` run without `completedAt` can be represented.
    std::optional<std::int64_t> expiresAt;
    std::optional<std::int64_t> startedAt;
    std::optional<std::int64_t> cancelledAt;
    std::optional<std::int64_t> failedAt;
    std::optional<std::int64_t> completedAt;
    std::string model;
    std::string instructions;
    std::vector<AssistantTool> tools;
    std::vector<std::string> fileIds;

    // Status and times count too, so reports of one run taken while it is queued and after it has
    // completed are unequal.
    bool operator==(const RunResult&) const = default;
};

template <>
struct RawValues<PageQuery::Order> {
    // `std::array` deduces its element type from the first pair and needs the others to match. A
    // bare literal would make a pair with `const char*` and not compile among these.
    static constexpr std::array values = {
        std::pair{PageQuery::Order::asc, std::string_view("asc")},
        std::pair{PageQuery::Order::desc, std::string_view("desc")},
    };
};

template <>
struct RawValues<RunResult::Status> {
    using S = RunResult::Status;
    static constexpr std::array values = {
        std::pair{S::queued, std::string_view("queued")},
        std::pair{S::inProgress, std::string_view("in_progress")},
        std::pair{S::requiresAction, std::string_view("requires_action")},
        std::pair{S::cancelling, std::string_view("cancelling")},
        std::pair{S::cancelled, std::string_view("cancelled")},
        std::pair{S::failed, std::string_view("failed")},
        std::pair{S::completed, std::string_view("completed")},
        std::pair{S::expired, std::string_view("expired")},
    };
};

template <>
struct Coding<PageQuery> {
    // The query items follow this order too.
    static constexpr auto fields =
        std::make_tuple(field("limit", &PageQuery::limit), field("order", &PageQuery::order),
                        field("after", &PageQuery::after), field("before", &PageQuery::before));
};

template <>
struct Coding<RunCreate> {
    using R = RunCreate;
    static constexpr auto fields =
        std::make_tuple(field("assistant_id", &R::assistantId), field("model", &R::model),
                        field("instructions", &R::instructions), field("tools", &R::tools));
};

// The tables run from the innermost record outwards, because an explicit specialisation must be
// declared before a use that would instantiate the general template for that type.
template <>
struct Coding<RunResult::RequiredAction::SubmitToolOutput::ToolCall::Function> {
    using F = RunResult::RequiredAction::SubmitToolOutput::ToolCall::Function;
    // `arguments` is listed like any other string member: for the text {"a":1} it holds those
    // seven characters, not an object.
    static constexpr auto fields =
        std::make_tuple(field("name", &F::name), field("arguments", &F::arguments));
};

template <>
struct Coding<RunResult::RequiredAction::SubmitToolOutput::ToolCall> {
    using C = RunResult::RequiredAction::SubmitToolOutput::ToolCall;
    static constexpr auto fields = std::make_tuple(field("id", &C::id), field("type", &C::type),
                                                   field("function", &C::function));
};

template <>
struct Coding<RunResult::RequiredAction::SubmitToolOutput> {
    using S = RunResult::RequiredAction::SubmitToolOutput;
    static constexpr auto fields = std::make_tuple(field("tool_calls", &S::toolCalls));
};

template <>
struct Coding<RunResult::RequiredAction> {
    using A = RunResult::RequiredAction;
    static constexpr auto fields = std::make_tuple(
        field("type", &A::type), field("submit_tool_outputs", &A::submitToolOutputs));
};

template <>
struct Coding<RunResult::LastError> {
    using E = RunResult::LastError;
    static constexpr auto fields =
        std::make_tuple(field("code", &E::code), field("message", &E::message));
};

template <>
struct Coding<RunResult> {
    using R = RunResult;
    // Covers each member of `RunResult`. A member added to the struct but not here would count for
    // equality yet have no JSON key.
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id), field("object", &R::object), field("created_at", &R::createdAt),
        field("thread_id", &R::threadId), field("assistant_id", &R::assistantId),
        field("status", &R::status), field("required_action", &R::requiredAction),
        field("last_error", &R::lastError), field("expires_at", &R::expiresAt),
        field("started_at", &R::startedAt), field("cancelled_at", &R::cancelledAt),
        field("failed_at", &R::failedAt), field("completed_at", &R::completedAt),
        field("model", &R::model), field("instructions", &R::instructions),
        field("tools", &R::tools), field("file_ids", &R::fileIds));
};

}  // namespace morlane
