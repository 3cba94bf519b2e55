/*
 * Builds, reads, saves and converts assistants between their database rows, their cloud records
 * and the older prompts. A save writes the row and its files in one transaction with the row
 * flagged as not in the cloud, and only then starts the uploads; their callbacks set the flag
 * through AppDatabase::markRowsInCloud and send the deletions that were waiting. Reading goes the
 * other way: rows are decoded first, then icons and files are attached by id in one query for each
 * kind. Tools are handled strictly in the database, where bad data is an error, and leniently in
 * the cloud form, where it becomes an empty list.
 */
#include "store/ChatAssistant.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "platform/Console.h"
#include "store/CloudService.h"
#include "store/Databasable.h"

namespace morlane {

namespace {

constexpr std::string_view visionModel = "gpt-4-vision-preview";

// The tools' JSON with every object's keys sorted, as the stored form is.
std::string sortedToolsJson(const std::vector<AssistantTool>& tools) {
    // nlohmann::json keeps object keys in a sorted map, so parsing and dumping again gives the
    // order: {"type":"x","id":1} becomes {"id":1,"type":"x"}. Array order is unchanged.
    return nlohmann::json::parse(assistantToolsJSON(tools)).dump();
}

// Marks what arrived (the rows that still hold it) and sends the deletions
// that waited for it: the prompt an assistant replaces leaves the cloud once
// the assistant is there.
void markUploaded(AppDatabase& db, CloudService& cloud, Table table, const CloudBatch& batch) {
    // Without this, a batch in which every record was refused would open a write transaction for
    // nothing.
    if (batch.items.empty()) return;
    AppDatabase::sendReleasedDeletions(cloud, db.markRowsInCloud(table, batch.items));
}

// A copy marked as in the cloud goes up; when it arrived, the row is marked.
void uploadAssistant(const ChatAssistant& assistant, AppDatabase& db, CloudService& cloud) {
    auto uploaded = assistant;
    uploaded.isInCloud = true;
    // The callback may run after this function has returned, so it captures the store and the
    // service but not the local copy.
    cloud.updateItems(
        CloudService::Database::privateZone, {uploaded.cloudItem()},
        [&db, &cloud](const CloudBatchResult& result) {
            if (const auto* failure = std::get_if<CloudFailure>(&result)) {
                consoleLine("saveiCloudItem云失败:" + failure->message);
                return;
            }
            const auto& batch = std::get<CloudBatch>(result);
            for (const auto& refused : batch.refused)
                consoleLine("saveiCloudItem云失败:" + refused.recordName + ": " + refused.reason);
            markUploaded(db, cloud, Table::chatAssistant, batch);
        });
}

// Appends to each assistant's list, so the assistants must come with empty lists or files would
// appear twice. The map points into the vector, which must not grow or shrink while this runs.
void loadFiles(Connection& connection, std::vector<ChatAssistant>& assistants) {
    std::vector<std::string> ids;
    std::unordered_map<std::string, ChatAssistant*> byId;
    for (auto& assistant : assistants) {
        ids.push_back(assistant.id);
        byId.emplace(assistant.id, &assistant);
    }
    auto files = decodeRows<ChatAssistantFile>(
        selectWhereIn(connection, tableOf<ChatAssistantFile>(), "assistantId", ids));
    for (auto& file : files) {
        if (auto found = byId.find(file.assistantId); found != byId.end())
            found->second->files.push_back(std::make_shared<ChatAssistantFile>(std::move(file)));
    }
}

}  // namespace

ChatAssistant ChatAssistant::fromPrompt(const ChatPrompt& prompt) {
    // Fractions of a second are rounded down, so a prompt created at 1700000000.9 gets 1700000000.
    // A prompt without an icon id gets the default one, and the model is always the default.
    return ChatAssistant{
        .id = prompt.id,
        .object = "assistant",
        .createdAt =
            std::chrono::floor<std::chrono::seconds>(prompt.created).time_since_epoch().count(),
        .model = std::string(defaultModel),
        .name = prompt.name,
        .instructions = prompt.prompt,
        .description = std::nullopt,
        .api = ChatAPI::chat,
        .tools = {},
        .tabIconId = prompt.tabIconId.value_or(std::string(defaultTabIconId)),
        .tabIcon = prompt.tabIcon,
        .files = {},
        .isInCloud = prompt.isInCloud,
    };
}

ChatAssistant ChatAssistant::defaultAssistant(const BundleTexts& bundle) {
    return fromPrompt(ChatPrompt::defaultPrompt(bundle));
}

std::string ChatAssistant::iconURL(const BundleTexts& bundle) const {
    // An icon with the placeholder URL is treated like a missing icon: both are resolved through
    // the bundle passed in.
    if (tabIcon && tabIcon->url != bundledIconPlaceholderUrl) return tabIcon->url;
    return bundledAssistantIconUrl(bundle);
}

std::string ChatAssistant::systemPrompt(std::string_view model,
                                        const SystemTextSource& engine) const {
    std::string text = instructions;
    text += '\n';
    text += engine.systemPrompt(model);
    text += '\n';
    // Only this exact model name adds the line. With instructions "Be brief." and engine text "T",
    // any other model gets "Be brief.\nT\n", ending in the line feed.
    if (model == visionModel) text += "Image input capabilities: Enabled";
    return text;
}

void loadTabIcons(Connection& connection, std::vector<ChatAssistant*> assistants) {
    // A set, so an icon shared by several assistants is asked for once.
    std::set<std::string> wanted;
    for (auto* assistant : assistants) wanted.insert(assistant->tabIconId);
    auto icons = decodeRows<MorlaneIcon>(
        selectWhereIn(connection, tableOf<MorlaneIcon>(), "id", {wanted.begin(), wanted.end()}));
    std::unordered_map<std::string, const MorlaneIcon*> byId;
    for (const auto& icon : icons) byId.emplace(icon.id, &icon);
    for (auto* assistant : assistants) {
        auto found = byId.find(assistant->tabIconId);
        // Each assistant gets its own copy, since the fetched icons die with this function. An
        // icon set earlier is cleared when its row is not found.
        assistant->tabIcon =
            found == byId.end() ? std::nullopt : std::optional<MorlaneIcon>(*found->second);
    }
}

std::vector<ChatAssistant> ChatAssistant::fetchAll(AppDatabase& db) {
    try {
        return db.dbWriter().read([](Connection& c) {
            // rowid keeps assistants made in the same second in the order they were stored.
            auto statement =
                c.prepare("SELECT * FROM \"chatAssistant\" ORDER BY \"created_at\" ASC, rowid ASC");
            auto assistants = decodeStatement<ChatAssistant>(statement);
            // Pointers are taken only after decoding has finished, because a growing vector would
            // invalidate them.
            std::vector<ChatAssistant*> pointers;
            for (auto& assistant : assistants) pointers.push_back(&assistant);
            loadTabIcons(c, pointers);
            loadFiles(c, assistants);
            return assistants;
        });
    } catch (const DatabaseError& error) {
        consoleLine(std::string("读取异常:") + error.what());
        // Callers cannot tell a failed read from a file without assistants.
        return {};
    }
}

SaveResult ChatAssistant::saveWithFiles(AppDatabase& db, CloudService& cloud,
                                        const SaveCompletion& completion) const {
    // The method is const, but the files are shared objects: whoever else holds them sees the new
    // id, even if the save then fails.
    for (const auto& file : files) file->assistantId = id;
    std::vector<CloudItem> newFiles;
    // Stored as awaiting its upload, whatever the copy says: until this
    // version has reached the cloud, a fetched one must not replace it, and
    // a failed upload leaves it for the next complete fetch to send.
    auto awaiting = *this;
    awaiting.isInCloud = false;
    auto result =
        saveAsOneWrite(db, "数据库save失败:", [&](Connection& c, std::string_view& prefix) {
            upsertRecord(c, awaiting);
            if (files.empty()) return;  // the stored files stay as they are
            // Read before the delete below; afterwards every file would look new and be uploaded
            // again.
            const auto stored = fetchRecordsWhere<ChatAssistantFile>(c, "assistantId", id);
            for (const auto& file : files) {
                const bool known = std::any_of(stored.begin(), stored.end(),
                                               [&](const auto& row) { return row.id == file->id; });
                if (!known) newFiles.push_back(file->cloudItem());
            }
            // The prefix is changed ahead of each step so that a failure is reported under the
            // step that met it.
            prefix = "删除所有异常:";
            // Deleting first also removes files dropped from the list. With a and b stored and b
            // and c given, the table ends with b and c, and only c is uploaded.
            deleteWhere(c, tableOf<ChatAssistantFile>(), "assistantId", id);
            prefix = "插入异常:";
            for (const auto& file : files) upsertRecord(c, *file);
        });
    // Only what was stored goes to the cloud.
    if (succeeded(result)) {
        uploadAssistant(*this, db, cloud);
        if (!newFiles.empty())
            cloud.updateItems(CloudService::Database::privateZone, std::move(newFiles),
                              [&db, &cloud](const CloudBatchResult& result) {
                                  // Marked, so the next fetch does not send them again.
                                  if (const auto* batch = std::get_if<CloudBatch>(&result))
                                      markUploaded(db, cloud, Table::chatAssistantFile, *batch);
                              });
    }
    // Runs before this method returns and reports the local save; the uploads may still be under
    // way.
    if (completion) completion(result);
    return result;
}

CloudFields ChatAssistant::cloudValues() const {
    CloudFields fields;
    fields["id"] = id;
    fields["tabIconId"] = tabIconId;
    fields["object"] = object;
    fields["created_at"] = createdAt;
    fields["model"] = model;
    fields["name"] = name;
    fields["instructions"] = instructions;
    if (description) fields["description"] = *description;
    try {
        fields["tools"] = assistantToolsJSON(tools);
    } catch (const EncodingError&) {
        // Tools that cannot be encoded do not hold back the record; it goes up with an empty list.
        fields["tools"] = std::string("[]");
    }
    fields["api"] = static_cast<std::int64_t>(api);
    // Fixed rather than taken from the member: markRowsInCloud compares these fields with those of
    // the stored row, which is still flagged 0 at that point, and the two must match.
    fields["isInCloud"] = true;
    return fields;
}

CloudItem ChatAssistant::cloudItem() const {
    return CloudItem{Table::chatAssistant, cloudRecordName(Table::chatAssistant, id),
                     cloudValues()};
}

std::optional<ChatAssistant> ChatAssistant::fromCloudRecord(const CloudRecord& record) {
    const auto& f = record.fields;
    const auto* id = cloudField<std::string>(f, "id");
    const auto* createdAt = cloudField<std::int64_t>(f, "created_at");
    const auto* model = cloudField<std::string>(f, "model");
    const auto* name = cloudField<std::string>(f, "name");
    const auto* instructions = cloudField<std::string>(f, "instructions");
    const auto* tabIconId = cloudField<std::string>(f, "tabIconId");
    const auto* api = cloudField<std::int64_t>(f, "api");
    // The pointers are dereferenced below without further checks, so each required field has to be
    // tested here.
    if (!id || !createdAt || !model || !name || !instructions || !tabIconId || !api)
        return std::nullopt;
    const auto* description = cloudField<std::string>(f, "description");
    const auto* toolsText = cloudField<std::string>(f, "tools");
    std::vector<AssistantTool> tools;
    try {
        tools = assistantToolsFromJSON(toolsText ? *toolsText : "[]");
    } catch (const std::exception&) {
        // Unreadable tools cost the assistant its tools, not the whole record.
        tools.clear();
    }
    return ChatAssistant{
        .id = *id,
        .object = "assistant",
        .createdAt = *createdAt,
        .model = *model,
        .name = *name,
        .instructions = *instructions,
        .description = description ? std::optional(*description) : std::nullopt,
        .api = *api == 2 ? ChatAPI::assistant : ChatAPI::chat,
        .tools = std::move(tools),
        .tabIconId = *tabIconId,
        .tabIcon = std::nullopt,
        .files = {},
        .isInCloud = true,
    };
}

DatabaseValue AssistantToolsColumn::encode(const std::vector<AssistantTool>& tools) {
    try {
        return sortedToolsJson(tools);
    } catch (const EncodingError& error) {
        // Rethrown as DatabaseError because that is what the store's callers catch, as fetchAll
        // does.
        throw DatabaseError(std::string("column \"tools\": ") + error.what());
    }
}

std::vector<AssistantTool> AssistantToolsColumn::decode(DatabaseValue* value,
                                                        std::string_view column) {
    const auto text = ColumnCodec<std::string>::decode(value, column);
    try {
        return assistantToolsFromJSON(text);
    } catch (const DecodingError& error) {
        // Stricter than fromCloudRecord: reading damaged text as no tools would let a later save
        // overwrite the stored list with an empty one.
        throwColumnError(column, error.what());
    }
}

}  // namespace morlane
