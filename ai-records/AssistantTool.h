#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai-records/ChatFunction.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// A tool of an assistant or of a run, tagged by "type". The same JSON is the
// stored form of an assistant's tools, so the tags and payload keys are a
// file format as well as a wire format.
struct AssistantTool {
    struct Function {
        ChatFunctionDeclaration declaration;
    };
    struct CodeInterpreter {};
    struct Retrieval {};

    std::variant<Function, CodeInterpreter, Retrieval> value;

    static AssistantTool function(ChatFunctionDeclaration declaration) {
        return {Function{std::move(declaration)}};
    }
    static AssistantTool codeInterpreter() { return {CodeInterpreter{}}; }
    static AssistantTool retrieval() { return {Retrieval{}}; }

    bool isFunction() const { return std::holds_alternative<Function>(value); }
    bool isCodeInterpreter() const { return std::holds_alternative<CodeInterpreter>(value); }
    bool isRetrieval() const { return std::holds_alternative<Retrieval>(value); }
    // The declaration of a function tool; null for the other kinds.
    const ChatFunctionDeclaration* functionDeclaration() const {
        const auto* f = std::get_if<Function>(&value);
        return f ? &f->declaration : nullptr;
    }

    // Tools are equal when they are of the same kind: a list of tools answers
    // "which kinds are switched on", so two function tools count as the same
    // whatever they declare.
    bool operator==(const AssistantTool& other) const {
        return value.index() == other.value.index();
    }
};

template <>
struct Coding<AssistantTool> {
    static Json encode(const AssistantTool& tool, CodingPath& path);
    // Fails with "Invalid tool type" at "type" for any tag but the three.
    static AssistantTool decode(const Json& json, CodingPath& path);
};

// The stored text of a list of tools: a compact JSON array, "[]" when empty.
std::string assistantToolsJSON(const std::vector<AssistantTool>& tools);

// Reads the stored text back; throws DecodingError, and one bad element fails
// the whole list.
std::vector<AssistantTool> assistantToolsFromJSON(std::string_view text);

}  // namespace morlane
