// Records and events: how a local record becomes a cloud record, and how a
// fetched record or deletion becomes an event on the bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/ChatAssistant.h"
#include "store/ChatPrompt.h"
#include "sync/CloudRecordEvents.h"

namespace morlane::test {
namespace {

using ::testing::IsEmpty;

// Sets what a readable assistant record cannot do without, except api, which keeps its default.
// Description and tools are left alone on purpose: the field test below relies on the first being
// absent from the cloud form and on the second being written as an empty list.
ChatAssistant tutor() {
    ChatAssistant a;
    a.id = "A";
    a.name = "Tutor";
    a.model = "gpt-4";
    a.instructions = "Teach";
    a.createdAt = 1700000000;
    a.tabIconId = "icon";
    return a;
}

// Turns an outgoing item into the record a fetch would bring back, with no server in between, so a
// test can feed what one side writes straight to the side that reads.
CloudRecord recordOf(const CloudItem& item) {
    return {std::string(tableName(item.table)), item.recordName, item.fields};
}

// The assistant a fetched record makes, or none.
std::optional<ChatAssistant> assistantFrom(const CloudRecord& record) {
    // A record that gives no event yields nullopt, which the refusal checks below count on. An
    // event that is not a Change makes std::get throw and so fails the test. The table is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    const auto event = changeEvent(record);
    if (!event.action) return std::nullopt;
    const auto& change = std::get<CloudAction::Change>(event.action->event);
    EXPECT_EQ(change.table, Table::chatAssistant);
    return std::get<ChatAssistant>(change.record);
}

TEST(CloudRecordsTest, AnAssistantReadsBackAsItWasWrittenSaveIconFilesAndCloudFlag) {
    auto a = tutor();
    a.tools = {AssistantTool::codeInterpreter()};
    a.api = ChatAPI::assistant;
    a.description = "About";
    a.tabIcon = MorlaneIcon{.id = "icon", .name = "i", .url = "https://i.example/i.png"};
    a.files = {std::make_shared<ChatAssistantFile>()};
    // Starts as false, so the true checked at the end cannot be a copy of the local flag: a record
    // that came from the cloud is in the cloud by definition.
    a.isInCloud = false;
    const auto read = assistantFrom(recordOf(a.cloudItem()));
    ASSERT_TRUE(read);
    auto expected = a;
    expected.tabIcon.reset();
    expected.files.clear();
    expected.isInCloud = true;
    EXPECT_EQ(read->id, expected.id);
    EXPECT_EQ(read->name, expected.name);
    EXPECT_EQ(read->model, expected.model);
    EXPECT_EQ(read->instructions, expected.instructions);
    EXPECT_EQ(read->createdAt, expected.createdAt);
    EXPECT_EQ(read->description, expected.description);
    EXPECT_EQ(read->tools, expected.tools);
    EXPECT_EQ(read->api, expected.api);
    EXPECT_EQ(read->tabIconId, expected.tabIconId);
    // Only the icon's id travels with the assistant. The icon and the files have records of their
    // own, so neither is filled in here.
    EXPECT_FALSE(read->tabIcon);
    EXPECT_THAT(read->files, IsEmpty());
    EXPECT_TRUE(read->isInCloud);
}

TEST(CloudRecordsTest, AssistantFieldsReadAsTheCloudFormSays) {
    const auto base = tutor().cloudValues();
    EXPECT_FALSE(base.contains("description"));
    EXPECT_EQ(base.at("tools"), CloudValue(std::string("[]")));
    EXPECT_EQ(base.at("isInCloud"), CloudValue(true));
    // Each call starts from a fresh copy of base, so no case sees another's changes. Replacements
    // go in first and removals come last; a key named in both would end up missing.
    auto with = [&](CloudFields changes, std::vector<std::string> removed = {}) {
        auto fields = base;
        for (auto& [key, value] : changes) fields[key] = value;
        for (const auto& key : removed) fields.erase(key);
        return CloudRecord{"chatAssistant", "chatAssistant_A", fields};
    };
    // Optional fields of the wrong type count as absent, and text that is not a JSON array gives
    // no tools. The api number must be there, but only 2 means assistant: 0, 1 and 7 all read as
    // chat. What the record says for object and isInCloud is ignored.
    const struct {
        const char* name;
        CloudRecord record;
        std::function<void(const ChatAssistant&)> check;
    } cases[] = {
        {"no description", with({}), [](auto& a) { EXPECT_FALSE(a.description); }},
        {"description of another type", with({{"description", std::int64_t{3}}}),
         [](auto& a) { EXPECT_FALSE(a.description); }},
        {"api 2", with({{"api", std::int64_t{2}}}),
         [](auto& a) { EXPECT_EQ(a.api, ChatAPI::assistant); }},
        {"api 1", with({{"api", std::int64_t{1}}}),
         [](auto& a) { EXPECT_EQ(a.api, ChatAPI::chat); }},
        {"api 0", with({{"api", std::int64_t{0}}}),
         [](auto& a) { EXPECT_EQ(a.api, ChatAPI::chat); }},
        {"api 7", with({{"api", std::int64_t{7}}}),
         [](auto& a) { EXPECT_EQ(a.api, ChatAPI::chat); }},
        {"any object", with({{"object", std::string("thread")}}),
         [](auto& a) { EXPECT_EQ(a.object, "assistant"); }},
        {"isInCloud false", with({{"isInCloud", false}}),
         [](auto& a) { EXPECT_TRUE(a.isInCloud); }},
        {"tools no JSON array", with({{"tools", std::string("{\"type\":\"retrieval\"}")}}),
         [](auto& a) { EXPECT_THAT(a.tools, IsEmpty()); }},
        {"tools no JSON", with({{"tools", std::string("nonsense")}}),
         [](auto& a) { EXPECT_THAT(a.tools, IsEmpty()); }},
        {"tools of another type", with({{"tools", std::int64_t{1}}}),
         [](auto& a) { EXPECT_THAT(a.tools, IsEmpty()); }},
        {"tools missing", with({}, {"tools"}), [](auto& a) { EXPECT_THAT(a.tools, IsEmpty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = assistantFrom(c.record);
        ASSERT_TRUE(read);
        c.check(*read);
    }
    // A required field missing, or of another type: no event, and said so.
    for (const char* key :
         {"id", "created_at", "model", "name", "instructions", "tabIconId", "api"}) {
        // Each key is tried twice: erased, then set to 2.5, a double, which none of these seven
        // fields accepts. The diagnostic has to hold the record name, since without an event
        // nothing else tells which record was dropped.
        SCOPED_TRACE(key);
        EXPECT_FALSE(assistantFrom(with({}, {key})));
        const auto event = changeEvent(with({{key, 2.5}}));
        EXPECT_FALSE(event.action);
        EXPECT_TRUE(event.unreadable);
        EXPECT_THAT(event.diagnostic, ::testing::HasSubstr("chatAssistant_A"));
    }
}

// On writing, the URL of the attached tab icon takes the place of the prompt's own iconURL, so
// own.png goes in and tab.png comes out. The own URL is therefore not recovered by reading the
// record back.
TEST(CloudRecordsTest, APromptWritesItsDisplayIconAndReadsBackWithoutIt) {
    ChatPrompt prompt;
    prompt.id = "P";
    prompt.name = "Pirate";
    prompt.prompt = "Arr";
    prompt.iconURL = "https://icons.example/own.png";
    prompt.state = ChatPrompt::State::publish;
    // The 500 milliseconds past the full second are there to show any rounding when the date is
    // written and read back.
    prompt.created = dateFromMilliseconds(1690000000500);
    // Without an icon id the key is left out altogether rather than written with an empty value.
    EXPECT_FALSE(prompt.cloudValues().contains("tabIconId"));
    prompt.tabIconId = "icon";
    prompt.tabIcon = MorlaneIcon{.id = "icon", .url = "https://icons.example/tab.png"};
    const auto fields = prompt.cloudValues();
    EXPECT_EQ(fields.at("iconURL"), CloudValue(std::string("https://icons.example/tab.png")));
    EXPECT_EQ(fields.at("created"), CloudValue(prompt.created));
    EXPECT_EQ(fields.at("state"), CloudValue(std::int64_t{2}));

    const auto read = ChatPrompt::fromCloudRecord(recordOf(prompt.cloudItem()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->iconURL, "https://icons.example/tab.png");
    EXPECT_EQ(read->tabIconId, "icon");
    EXPECT_FALSE(read->tabIcon);
    EXPECT_TRUE(read->isInCloud);
    EXPECT_EQ(read->state, ChatPrompt::State::publish);
    EXPECT_EQ(read->created, prompt.created);

    auto record = recordOf(prompt.cloudItem());
    // Any one of these refuses the whole prompt. A state of 3 lies outside the known states and is
    // not replaced by a default, unlike an assistant's unknown api number, which falls back to
    // chat.
    const std::pair<const char*, CloudValue> broken[] = {
        {"state", std::int64_t{3}},         {"state", std::string("1")},
        {"iconURL", std::string("no url")}, {"created", std::string("2024-01-01")},
        {"name", std::int64_t{1}},
    };
    for (const auto& [key, value] : broken) {
        auto changed = record;
        changed.fields[key] = value;
        EXPECT_FALSE(ChatPrompt::fromCloudRecord(changed)) << key;
    }
    // For a prompt the icon id is optional, so a number in its place reads as no id and the prompt
    // survives. For an assistant the same mistake refuses the record.
    record.fields["tabIconId"] = std::int64_t{4};
    EXPECT_EQ(ChatPrompt::fromCloudRecord(record)->tabIconId, std::nullopt);
}

TEST(CloudRecordsTest, ChangedRecordsBecomeEventsOfTheirTableOnly) {
    const auto file = ChatAssistantFile::make("F", "A", ChatFileType::image, std::nullopt, "f.png",
                                              ChatFileMode::download, std::nullopt, false);
    const auto fileEvent = changeEvent(recordOf(file.cloudItem()));
    ASSERT_TRUE(fileEvent.action);
    const auto& change = std::get<CloudAction::Change>(fileEvent.action->event);
    EXPECT_EQ(change.table, Table::chatAssistantFile);
    EXPECT_EQ(std::get<ChatAssistantFile>(change.record).id, "F");

    // Message and token records are known but make no event, and pass silently; only an unknown
    // type is reported. None of them counts as unreadable, which is kept for records of a handled
    // table whose fields do not read.
    const struct {
        const char* type;
        const char* diagnostic;
    } none[] = {{"chatMessage", ""}, {"cloudToken", ""}, {"somethingElse", "未处理:somethingElse"}};
    for (const auto& c : none) {
        const auto event = changeEvent({c.type, std::string(c.type) + "_1", {}});
        EXPECT_FALSE(event.action) << c.type;
        EXPECT_FALSE(event.unreadable) << c.type;
        EXPECT_EQ(event.diagnostic, c.diagnostic);
    }
}

// A deletion carries only a type and a name, so the id must be cut out of the name. Ids may hold
// underscores themselves: chatAssistant_asst_abc_1 has to give asst_abc_1, where cutting at the
// last underscore would give 1. A name without any underscore is taken whole as the id.
TEST(CloudRecordsTest, ADeletionNamesTheRecordByWhatFollowsTheFirstUnderscore) {
    const struct {
        const char* type;
        const char* name;
        std::optional<Table> table;
        const char* id;
        const char* diagnostic;
    } cases[] = {
        {"chatAssistant", "chatAssistant_asst_abc_1", Table::chatAssistant, "asst_abc_1", ""},
        {"chatPrompt", "chatPrompt_P", Table::chatPrompt, "P", ""},
        {"chatAssistantFile", "chatAssistantFile_file-1", Table::chatAssistantFile, "file-1", ""},
        {"morlaneIcon", "morlaneIcon_I", Table::morlaneIcon, "I", ""},
        {"chatAssistant", "nounderscore", Table::chatAssistant, "nounderscore", ""},
        {"chatMessage", "chatMessage_M", std::nullopt, "", "ID获取失败:chatMessage---M"},
        {"cloudToken", "cloudToken_pri-app", std::nullopt, "", "ID获取失败:cloudToken---pri-app"},
        {"other", "other_X", std::nullopt, "", "未处理:other---X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = deleteEvent(c.type, c.name);
        EXPECT_EQ(event.diagnostic, c.diagnostic);
        // A row without a table expects no action, so it must stop here: the lines below
        // dereference both the action and the table.
        if (!c.table) {
            EXPECT_FALSE(event.action);
            continue;
        }
        ASSERT_TRUE(event.action);
        const auto& deletion = std::get<CloudAction::Delete>(event.action->event);
        EXPECT_EQ(deletion.table, *c.table);
        EXPECT_EQ(deletion.recordId, c.id);
    }
}

}  // namespace
}  // namespace morlane::test
