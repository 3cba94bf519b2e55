#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ai-records/AssistantTool.h"
#include "platform/Uuid.h"
#include "store/AppDatabase.h"
#include "store/BundleTexts.h"
#include "store/ChatAPI.h"
#include "store/ChatAssistantFile.h"
#include "store/ChatPrompt.h"
#include "store/Cloudable.h"
#include "store/MorlaneIcon.h"
#include "store/RecordTraits.h"
#include "store/SaveResult.h"
#include "store/SystemTextSource.h"

namespace morlane {

class CloudService;

// An assistant: a named set of instructions with a model, a tab icon,
// optional files and tools, and the API it uses. Every tab and every
// conversation is bound to one. Stored in the current file and mirrored in
// the cloud.
struct ChatAssistant {
    using FileList = std::vector<std::shared_ptr<ChatAssistantFile>>;

    static constexpr std::string_view defaultAssistantId = "1";
    static constexpr std::string_view defaultModel = "gpt-3.5-turbo";

    std::string id = makeUuidString();
    // Always "assistant", whatever a row holds.
    std::string object = "assistant";
    // Whole seconds since 1970.
    std::int64_t createdAt = currentSeconds();
    std::string model;
    std::string name;
    std::string instructions;
    std::optional<std::string> description;
    ChatAPI api = ChatAPI::chat;
    std::vector<AssistantTool> tools;
    std::string tabIconId = std::string(defaultTabIconId);
    // Filled only by reads that join the icon.
    std::optional<MorlaneIcon> tabIcon;
    // Filled only by `fetchAll`; shared with whoever edits them.
    FileList files;
    bool isInCloud = false;

    // An assistant made from a prompt of the older library, with the same id.
    // The prompt's own icon URL and state are not carried over.
    static ChatAssistant fromPrompt(const ChatPrompt& prompt);

    // The assistant of a new tab when the user has chosen none: the default
    // prompt as an assistant (id "1"). Built from the bundle each time; the
    // bundle's texts do not change while the program runs.
    static ChatAssistant defaultAssistant(const BundleTexts& bundle);

    // The icon's URL, else the bundle's assistant image.
    std::string iconURL(const BundleTexts& bundle) const;

    // The system message of a chat: the instructions, a line feed, the
    // engine's text for the model, a line feed, and the image line for
    // "gpt-4-vision-preview".
    std::string systemPrompt(std::string_view model, const SystemTextSource& engine) const;

    // All assistants of the file, oldest first, with their icon and files;
    // empty (and a console line) when the read fails.
    static std::vector<ChatAssistant> fetchAll(AppDatabase& db);

    // Gives the files this assistant's id and, in one transaction, saves the
    // assistant row and, when it has files, replaces its stored files with
    // them: a failure at any step stores none of it. Once stored, uploads the
    // assistant and the files that were not stored before. The row is
    // stored as not in the cloud and marked once this version arrived (so
    // an edit made while the cloud is away goes up later, and a fetched copy
    // never replaces it meanwhile); new file rows are marked as they arrive.
    // Nothing is uploaded after a failure. The completion, when given, gets
    // the outcome of the save, which is also returned; upload failures go to
    // the console. The upload's completion may come later on another thread
    // and uses `db` and `cloud`, which must outlive it.
    SaveResult saveWithFiles(AppDatabase& db, CloudService& cloud,
                             const SaveCompletion& completion = {}) const;

    // The cloud form: "isInCloud" is always true, "description" only when set.
    CloudFields cloudValues() const;
    CloudItem cloudItem() const;

    // An assistant from an incoming cloud record, or none when the record
    // lacks one of "id", "created_at", "model", "name", "instructions",
    // "tabIconId" and "api" with its type (cloud sync skips it). A
    // "description" of another type reads as none; "tools" that are missing
    // or do not decode read as no tools; "api" 2 is the assistants API and
    // any other number the chat API. The result has no icon, no files, and
    // is in the cloud.
    static std::optional<ChatAssistant> fromCloudRecord(const CloudRecord& record);

    static std::int64_t currentSeconds() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// "object" is written but never read: a decoded assistant is always one.
struct AssistantObjectColumn {
    static DatabaseValue encode(const std::string& object) { return object; }
    static std::string decode(DatabaseValue*, std::string_view) { return "assistant"; }
};

// The tools as the JSON text of the whole array, keys sorted; "[]" for none.
struct AssistantToolsColumn {
    static DatabaseValue encode(const std::vector<AssistantTool>& tools);
    static std::vector<AssistantTool> decode(DatabaseValue* value, std::string_view column);
};

template <>
struct RecordTraits<ChatAssistant> {
    static constexpr Table table = Table::chatAssistant;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &ChatAssistant::id), column("tabIconId", &ChatAssistant::tabIconId),
        column<AssistantObjectColumn>("object", &ChatAssistant::object),
        column("created_at", &ChatAssistant::createdAt), column("model", &ChatAssistant::model),
        column("name", &ChatAssistant::name), column("instructions", &ChatAssistant::instructions),
        column("description", &ChatAssistant::description),
        column<AssistantToolsColumn>("tools", &ChatAssistant::tools),
        column("api", &ChatAssistant::api), column("isInCloud", &ChatAssistant::isInCloud));
};

// Fills `tabIcon` of the assistants from the icon rows they name, in one
// query; an assistant whose icon is not stored keeps none.
void loadTabIcons(Connection& connection, std::vector<ChatAssistant*> assistants);

}  // namespace morlane
