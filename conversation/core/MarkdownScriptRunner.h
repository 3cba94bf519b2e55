#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace morlane {

// What a script in the reply page gave back: nothing, a number, a text or a
// flag, or the error it threw.
struct ScriptResult {
    std::variant<std::monostate, double, std::string, bool> value;
    std::optional<std::string> error;

    bool failed() const { return error.has_value(); }
    std::optional<double> number() const {
        if (failed()) return std::nullopt;
        if (const double* n = std::get_if<double>(&value)) return *n;
        return std::nullopt;
    }
};

// Runs scripts in a reply page, in submission order, each result delivered
// on the main thread. A script whose page went away before it finished may
// never report.
class MarkdownScriptRunner {
public:
    using Completion = std::function<void(const ScriptResult&)>;

    virtual ~MarkdownScriptRunner() = default;
    virtual void evaluate(const std::string& script, Completion completion) = 0;
};

}  // namespace morlane
