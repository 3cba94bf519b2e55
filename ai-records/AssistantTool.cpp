/*
 * Converts assistant tools to and from JSON objects tagged by "type", and lists of them to and
 * from stored text. Writing picks the tag from the kind the variant holds; reading takes the tag
 * first and lets it decide whether a payload is read. The list functions rely on the same per-tool
 * coding, so a change to a tag or key also affects text already stored.
 */
#include "ai-records/AssistantTool.h"

namespace morlane {

Json Coding<AssistantTool>::encode(const AssistantTool& tool, CodingPath& path) {
    ObjectWriter out(path);
    if (const auto* declaration = tool.functionDeclaration()) {
        out.write("type", std::string("function"));
        out.write("function", *declaration);
    } else if (tool.isCodeInterpreter()) {
        out.write("type", std::string("code_interpreter"));
    } else {
        // Retrieval is reached by elimination: a fourth kind added to the variant would also be
        // written as "retrieval" until it gets a branch of its own.
        out.write("type", std::string("retrieval"));
    }
    return out.finish();
}

AssistantTool Coding<AssistantTool>::decode(const Json& json, CodingPath& path) {
    const ObjectReader in(json, path);
    const auto type = in.required<std::string>("type");
    if (type == "function")
        return AssistantTool::function(in.required<ChatFunctionDeclaration>("function"));
    // The payload-less kinds read nothing else, not even a stray "function".
    if (type == "code_interpreter") return AssistantTool::codeInterpreter();
    if (type == "retrieval") return AssistantTool::retrieval();
    // Extends the path to the tag before throwing, so the error points at "type" and not at the
    // tool as a whole.
    PathScope scope(path, "type");
    throwDataCorrupted(path, "Invalid tool type");
}

std::string assistantToolsJSON(const std::vector<AssistantTool>& tools) {
    return encodeJSON(tools);
}

std::vector<AssistantTool> assistantToolsFromJSON(std::string_view text) {
    return decodeJSON<std::vector<AssistantTool>>(text);
}

}  // namespace morlane
