/*
 * Tests assistants from creation to storage and upload. The plain tests cover building one from a
 * prompt, the system prompt text, the icon address and the cloud fields. The AssistantStoreTest
 * cases save through saveWithFiles, which stores the assistant with its files, then uploads, and
 * marks the row as in the cloud only after its own upload has succeeded. Recording and holding
 * cloud doubles let the tests see what was sent and choose when an answer arrives. Icons are
 * stored first, because assistants refer to them by foreign key.
 */
#include "store/ChatAssistant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/CloudPendingDeletes.h"
#include "store/Databasable.h"
#include "tests/store/StoreDoubles.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Names = std::vector<std::string>;

constexpr const char* bundleIcon = "file:///opt/morlane/icon-chatgpt.png";

// Holds the one image that assistants fall back to. The death test passes texts without it to show
// that the program then stops.
FixedBundleTexts bundle() {
    FixedBundleTexts texts;
    texts.resources["icon-chatgpt.png"] = bundleIcon;
    return texts;
}

// Name and URL follow from the id, so a test can tell which icon it got back. The time only needs
// to differ between icons.
MorlaneIcon asstIcon(const std::string& id, std::int64_t ms = 0) {
    return MorlaneIcon{.id = id,
                       .name = "icon " + id,
                       .url = "https://icons.example/" + id + ".png",
                       .created = dateFromMilliseconds(ms),
                       .isInCloud = true};
}

// The default icon id is one that the store fixture saves beforehand. Another id must be stored
// too, or the row is refused on saving.
ChatAssistant asstAssistant(const std::string& id, std::int64_t createdAt,
                            const std::string& tabIconId = "I1") {
    ChatAssistant a;
    a.id = id;
    a.createdAt = createdAt;
    a.model = "gpt-4";
    a.name = "Name " + id;
    a.instructions = "Be brief.";
    a.tabIconId = tabIconId;
    return a;
}

// The assistant id may stay empty, since saveWithFiles fills it in. The file is shared, so that
// change shows through the assistant's own list.
std::shared_ptr<ChatAssistantFile> file(const std::string& id,
                                        const std::string& assistantId = "") {
    return std::make_shared<ChatAssistantFile>(
        ChatAssistantFile::make(id, assistantId, ChatFileType::file, "file:///tmp/" + id + ".pdf",
                                std::nullopt, ChatFileMode::none, std::nullopt, false));
}

ChatPrompt prompt(std::optional<std::string> tabIconId) {
    return ChatPrompt{.id = "P1",
                      .name = "Translator",
                      .prompt = "Translate.",
                      .iconURL = "https://prompt.example/p.png",
                      .isInCloud = true,
                      .state = ChatPrompt::State::publish,
                      .created = dateFromMilliseconds(1700000000999),
                      .tabIconId = std::move(tabIconId),
                      .tabIcon = std::nullopt};
}

TEST(ChatAssistantTest, FromAPromptCarriesItsTextsAndIconButNotItsStateOrImage) {
    auto withIcon = prompt("I7");
    withIcon.tabIcon = asstIcon("I7");
    const auto a = ChatAssistant::fromPrompt(withIcon);
    EXPECT_EQ(a.id, "P1");
    EXPECT_EQ(a.object, "assistant");
    // The fraction of a second is dropped.
    EXPECT_EQ(a.createdAt, 1700000000);
    EXPECT_EQ(a.model, "gpt-3.5-turbo");
    EXPECT_EQ(a.name, "Translator");
    EXPECT_EQ(a.instructions, "Translate.");
    EXPECT_FALSE(a.description);
    EXPECT_EQ(a.api, ChatAPI::chat);
    EXPECT_TRUE(a.tools.empty());
    EXPECT_EQ(a.tabIconId, "I7");
    EXPECT_EQ(a.tabIcon, asstIcon("I7"));
    EXPECT_TRUE(a.isInCloud);
    EXPECT_TRUE(a.files.empty());

    // A prompt without an icon id gets this fixed one, the same that the default assistant has.
    EXPECT_EQ(ChatAssistant::fromPrompt(prompt(std::nullopt)).tabIconId,
              "65a8641f-f1f0-4744-ab69-f57a89208a02");
}

TEST(ChatAssistantTest, DefaultAssistantComesFromTheDefaultPrompt) {
    auto texts = bundle();
    texts.texts["assistant"] = "Assistent";
    const auto a = ChatAssistant::defaultAssistant(texts);
    EXPECT_EQ(a.id, "1");
    EXPECT_EQ(a.createdAt, 1685548800);
    EXPECT_EQ(a.model, "gpt-3.5-turbo");
    EXPECT_EQ(a.name, "Assistent");
    EXPECT_EQ(a.instructions,
              "You are ChatGPT, a large language model trained by OpenAI, based on the GPT-3.5 "
              "architecture. ");
    EXPECT_EQ(a.api, ChatAPI::chat);
    EXPECT_EQ(a.tabIconId, "65a8641f-f1f0-4744-ab69-f57a89208a02");
    EXPECT_FALSE(a.tabIcon);
    EXPECT_FALSE(a.isInCloud);
}

TEST(ChatAssistantTest, SystemPromptFrame) {
    FixedSystemText engine;
    engine.texts["gpt-4"] = "Knowledge cutoff: 2023-04 \nCurrent date: 2024-01-01";
    auto a = asstAssistant("A", 0);
    struct Case {
        // The text is the instructions, a line break, the engine's text for the model, another
        // line break, and a final sentence for the vision model. With no engine text, "Be brief."
        // for gpt-4-vision-preview thus has two line breaks in a row. The sentence depends on the
        // exact model name, so the "openai/" prefix leaves it out.
        std::string instructions, model, expected;
    } cases[] = {
        {"Be brief.", "gpt-4", "Be brief.\nKnowledge cutoff: 2023-04 \nCurrent date: 2024-01-01\n"},
        {"Be brief.", "gpt-4-vision-preview", "Be brief.\n\nImage input capabilities: Enabled"},
        {"Be brief.", "openai/gpt-4-vision-preview", "Be brief.\n\n"},
        {"", "unknown", "\n\n"},
    };
    for (const auto& c : cases) {
        a.instructions = c.instructions;
        // The model passed in decides, not the assistant's own, which stays "gpt-4" throughout.
        EXPECT_EQ(a.systemPrompt(c.model, engine), c.expected) << c.model;
    }
}

TEST(ChatAssistantTest, IconUrlIsTheIconsElseTheBundlesImage) {
    auto a = asstAssistant("A", 0);
    EXPECT_EQ(a.iconURL(bundle()), bundleIcon);
    a.tabIcon = asstIcon("I1");
    EXPECT_EQ(a.iconURL(bundle()), "https://icons.example/I1.png");
    // The row a fresh file holds until the icon list arrives stands for the bundle's image.
    a.tabIcon->url = std::string(bundledIconPlaceholderUrl);
    EXPECT_EQ(a.iconURL(bundle()), bundleIcon);
}

TEST(ChatAssistantDeathTest, AMissingBundleImageStopsTheProgram) {
    // The child process starts afresh and runs only this test, so the stop ends the child and not
    // the whole run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ChatAssistant::defaultAssistant(FixedBundleTexts{}), "icon-chatgpt");
}

TEST(ChatAssistantTest, CloudValues) {
    auto a = asstAssistant("A", 42);
    a.tools = {AssistantTool::codeInterpreter()};
    a.api = ChatAPI::assistant;
    EXPECT_EQ(a.cloudItem().recordName, "chatAssistant_A");
    // Tools travel as JSON text and the api as a number. The unset description is absent from the
    // map and appears only once it is given a value below.
    EXPECT_EQ(a.cloudValues(), (CloudFields{{"id", "A"},
                                            {"tabIconId", "I1"},
                                            {"object", "assistant"},
                                            {"created_at", std::int64_t{42}},
                                            {"model", "gpt-4"},
                                            {"name", "Name A"},
                                            {"instructions", "Be brief."},
                                            {"tools", R"([{"type":"code_interpreter"}])"},
                                            {"api", std::int64_t{2}},
                                            {"isInCloud", true}}));
    a.description = "About";
    EXPECT_EQ(a.cloudValues().at("description"), CloudValue("About"));
}

class AssistantStoreTest : public StoreFixture {
protected:
    // Runs before each test, because a row in chatAssistant may only name an icon that is already
    // stored.
    void SetUp() override {
        Databasable<MorlaneIcon>::saveAll(db(), std::vector{asstIcon("I1", 1), asstIcon("I2", 2)},
                                          SaveDatabaseConfiguration::standard);
    }

    // Sorted so that comparisons do not depend on the order in which the rows are read.
    Names storedFileIds(const std::string& assistantId) {
        Names ids;
        for (const auto& f :
             Databasable<ChatAssistantFile>::fetchRecords(db(), "assistantId", assistantId))
            ids.push_back(f.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    RecordingCloudService cloud;
};

TEST_F(AssistantStoreTest, FetchAllReturnsOldestFirstWithIconAndFiles) {
    auto withTools = asstAssistant("B", 200, "I2");
    withTools.tools = {AssistantTool::retrieval(), AssistantTool::codeInterpreter()};
    withTools.description = "Described";
    // Saved as B, A, C with times 200, 100 and 300, so the expected order A, B, C can come only
    // from sorting by creation time.
    Databasable<ChatAssistant>::saveAll(
        db(), std::vector{withTools, asstAssistant("A", 100), asstAssistant("C", 300)},
        SaveDatabaseConfiguration::standard);
    // Written past the model on purpose: the read below still gives "assistant", so the stored
    // value of this column is not used.
    exec("UPDATE chatAssistant SET object = 'thread' WHERE id = 'A'");
    // An assistant whose icon row is missing still comes back, without icon.
    db().writeWithoutForeignKeys([](Connection& c) {
        // With foreign keys enforced this update would fail, because no icon has the id 'gone'.
        c.execute("UPDATE chatAssistant SET tabIconId = 'gone' WHERE id = 'C'");
    });
    Databasable<ChatAssistantFile>::saveAll(db(), std::vector{*file("F1", "B"), *file("F2", "B")},
                                            SaveDatabaseConfiguration::standard);

    const auto all = ChatAssistant::fetchAll(db());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, "A");
    EXPECT_EQ(all[1].id, "B");
    EXPECT_EQ(all[2].id, "C");
    EXPECT_EQ(all[0].object, "assistant");
    EXPECT_EQ(all[0].tabIcon, asstIcon("I1"));
    EXPECT_TRUE(all[0].files.empty());
    EXPECT_EQ(all[1].tabIcon->url, "https://icons.example/I2.png");
    EXPECT_EQ(all[1].tools, withTools.tools);
    EXPECT_EQ(all[1].description, "Described");
    ASSERT_EQ(all[1].files.size(), 2u);
    EXPECT_EQ(all[1].files[0]->id, "F1");
    EXPECT_FALSE(all[2].tabIcon);
    EXPECT_FALSE(all[2].description);
    // Tools are kept as JSON text with sorted keys; none as "[]".
    EXPECT_EQ(texts("chatAssistant", "tools"),
              (Names{R"([{"type":"retrieval"},{"type":"code_interpreter"}])", "[]", "[]"}));
}

TEST_F(AssistantStoreTest, ARowThatDoesNotDecodeEmptiesTheWholeRead) {
    Databasable<ChatAssistant>::save(db(), asstAssistant("A", 1));
    Databasable<ChatAssistant>::save(db(), asstAssistant("B", 2));
    // Each assignment spoils one column: a number that is no known api, an object where a list
    // belongs, and a tool type that is not known.
    const std::pair<const char*, const char*> cases[] = {
        {"api = 3", "api"},
        {"tools = '{\"type\":\"retrieval\"}'", "tools"},
        {"tools = '[{\"type\":\"browser\"}]'", "tools"},
    };
    for (const auto& [assignment, column] : cases) {
        SCOPED_TRACE(assignment);
        exec(std::string("UPDATE chatAssistant SET ") + assignment + " WHERE id = 'B'");
        std::vector<ChatAssistant> all;
        const auto out = capturedConsole([&] { all = ChatAssistant::fetchAll(db()); });
        // Row A is still valid, yet it is not returned either: one bad row costs the whole list,
        // and the log names the column.
        EXPECT_TRUE(all.empty());
        EXPECT_THAT(out, StartsWith(std::string("读取异常:column \"") + column));
        // Repairs the row so that the next round has a single fault and its message names the
        // right column.
        exec("UPDATE chatAssistant SET api = 1, tools = '[]' WHERE id = 'B'");
    }
}

TEST_F(AssistantStoreTest, SaveWithFilesUploadsTheAssistantAndOnlyNewFiles) {
    auto a = asstAssistant("A", 1);
    a.files = {file("F1"), file("F2")};
    // The files have no assistant id yet and none is stored, so this save uploads the assistant
    // and then both files.
    a.saveWithFiles(db(), cloud);
    // A second save with one new and two known files.
    a.files.push_back(file("F3"));
    bool reported = false;
    a.saveWithFiles(db(), cloud, [&](const SaveResult& r) { reported = succeeded(r); });
    EXPECT_TRUE(reported);

    // Each of the two saves sends the assistant first and its new files second. Uploads 0 and 2
    // are the assistant, 1 holds F1 and F2, and 3 holds only F3.
    ASSERT_EQ(cloud.uploads.size(), 4u);
    EXPECT_EQ(cloud.uploads[0].database, CloudService::Database::privateZone);
    // The item is sent already marked as in the cloud, hence the copy with the flag set. The file
    // list is not part of the item, so it does not matter that the assistant has gained F3 since.
    EXPECT_EQ(cloud.uploads[0].items, std::vector{[&] {
                  auto copy = a;
                  copy.isInCloud = true;
                  return copy.cloudItem();
              }()});
    ASSERT_EQ(cloud.uploads[1].items.size(), 2u);
    EXPECT_EQ(cloud.uploads[1].items[0].recordName, "chatAssistantFile_F1");
    ASSERT_EQ(cloud.uploads[3].items.size(), 1u);
    EXPECT_EQ(cloud.uploads[3].items[0].recordName, "chatAssistantFile_F3");
    // The files took the assistant's id, and the stored rows are the list.
    EXPECT_EQ(a.files[2]->assistantId, "A");
    EXPECT_EQ(storedFileIds("A"), (Names{"F1", "F2", "F3"}));
    // Two saves leave a single row, so saving again replaces the row and does not add one.
    EXPECT_EQ(texts("chatAssistant", "id"), Names{"A"});
    EXPECT_EQ(query("SELECT isInCloud FROM chatAssistant")[0].values()[0],
              DatabaseValue(std::int64_t{1}));

    // A list without F1 replaces the stored rows; nothing is new.
    a.files = {file("F2"), file("F3")};
    a.saveWithFiles(db(), cloud);
    // Only the assistant went up this time, as the fifth upload. F1 left the table without causing
    // an upload.
    EXPECT_EQ(cloud.uploads.size(), 5u);
    EXPECT_EQ(storedFileIds("A"), (Names{"F2", "F3"}));
}

TEST_F(AssistantStoreTest, SaveWithoutFilesLeavesStoredFilesAlone) {
    auto a = asstAssistant("A", 1);
    a.files = {file("F1")};
    a.saveWithFiles(db(), cloud);
    a.files.clear();
    // An empty list means "leave the files alone", not "remove them all". This differs from a
    // shorter list, which replaces the stored rows, so clearing the list cannot be used to delete
    // files.
    a.saveWithFiles(db(), cloud);
    EXPECT_EQ(storedFileIds("A"), Names{"F1"});
}

TEST_F(AssistantStoreTest, AFailedUploadIsLoggedAndTheStoredSaveReportsSuccess) {
    cloud.accountAvailable = false;
    bool reported = false;
    // Starts as a failure, so the success checked below can come only from the call.
    SaveResult returned = DatabaseError("not called");
    const auto out = capturedConsole([&] {
        returned = asstAssistant("A", 1).saveWithFiles(
            db(), cloud, [&](const SaveResult& r) { reported = succeeded(r); });
    });
    // The callback and the return value speak of the local save alone; the failed upload shows up
    // only in the log and in the flag of the row.
    EXPECT_TRUE(reported);
    EXPECT_TRUE(succeeded(returned));
    EXPECT_EQ(out, "saveiCloudItem云失败:unavailable\n");
    // Stored, but not marked as in the cloud.
    EXPECT_EQ(query("SELECT isInCloud FROM chatAssistant")[0].values()[0],
              DatabaseValue(std::int64_t{0}));
}

// Keeps every upload's completion until the test delivers it, as a slow
// server would.
class HeldCloudService : public RecordingCloudService {
public:
    struct Held {
        std::vector<CloudItem> items;
        BatchCompletion completion;
    };
    // Replaces the recording version without calling it, so these uploads are found in held and
    // not in uploads. No answer is given until the test asks for one.
    void updateItems(Database, std::vector<CloudItem> items, BatchCompletion completion) override {
        held.push_back({std::move(items), std::move(completion)});
    }
    void succeed(std::size_t upload) {
        // The answer counts every item of that upload as saved and lists no failures.
        held.at(upload).completion(CloudBatch{held[upload].items, {}});
    }
    void fail(std::size_t upload) {
        held.at(upload).completion(CloudFailure{CloudFailure::Kind::unavailable, "offline"});
    }
    // In the order of the calls, so the index is the number of the upload. Entries stay after
    // their answer, which keeps later indexes stable.
    std::vector<Held> held;
};

TEST_F(AssistantStoreTest, AnEditWaitsForItsOwnUploadBeforeItCountsAsInTheCloud) {
    HeldCloudService slow;
    // As the editor has it: read back from a row that is in the cloud.
    auto a = asstAssistant("A", 1);
    // The flag is true from an earlier upload. Saving an edit must reset it in the row, because
    // the cloud does not have the new text yet.
    a.isInCloud = true;
    a.name = "First";
    a.saveWithFiles(db(), slow);
    // Reads the stored row and not the object, since the row is what a later upload goes by.
    auto inCloud = [&] {
        return query("SELECT isInCloud FROM chatAssistant")[0].values()[0] ==
               DatabaseValue(std::int64_t{1});
    };
    // Stored as awaiting upload: a failed upload leaves it to go up later.
    EXPECT_FALSE(inCloud());

    a.name = "Second";
    a.saveWithFiles(db(), slow);
    ASSERT_EQ(slow.held.size(), 2u);
    // The first edit arriving says nothing of the second, which is stored.
    slow.succeed(0);
    EXPECT_FALSE(inCloud());
    // The console is captured only to keep the expected failure message out of the test output.
    capturedConsole([&] { slow.fail(1); });
    EXPECT_FALSE(inCloud());

    // A third save of the unchanged text becomes upload 2. Nothing newer is stored when it
    // succeeds, so now the row may be marked.
    a.saveWithFiles(db(), slow);
    slow.succeed(2);
    EXPECT_TRUE(inCloud());
}

TEST_F(AssistantStoreTest, TheUploadOfAnAssistantReleasesTheDeletionOfThePromptItReplaces) {
    db().dbWriter().write([](Connection& c) {
        // The last argument names the record that this deletion waits for: the prompt may leave
        // the cloud only once the assistant replacing it has arrived there.
        CloudPendingDeletes::add(c, {{Table::chatPrompt, "chatPrompt_A", {}}}, "chatAssistant_A");
    });
    HeldCloudService slow;
    asstAssistant("A", 1).saveWithFiles(db(), slow);
    // Storing the assistant and starting its upload is not enough. If the deletion went out now
    // and the upload failed, the cloud would have neither record.
    EXPECT_TRUE(slow.deletions.empty());
    slow.succeed(0);
    ASSERT_EQ(slow.deletions.size(), 1u);
    EXPECT_EQ(slow.deletions[0].items[0].recordName, "chatPrompt_A");
}

TEST_F(AssistantStoreTest, AFailedSaveIsReportedStoresNothingAndUploadsNothing) {
    auto badUrl = file("F2");
    // Changed after construction, because the helper builds only valid URLs.
    badUrl->url = "not a url";
    struct Case {
        const char* name;
        ChatAssistant assistant;
        const char* prefix;
        const char* problem;
    } cases[] = {
        // An icon that is not stored: the row is refused.
        {"row", asstAssistant("B", 1, "nope"), "数据库save失败:", "FOREIGN KEY"},
        // The row would be fine, its second file is not.
        {"file", asstAssistant("B", 1), "插入异常:", "not a URL"},
    };
    cases[0].assistant.files = {file("F1")};
    // The good file comes first, so the save is already under way when the bad one fails, and F1
    // and the assistant must be undone with it.
    cases[1].assistant.files = {file("F1"), badUrl};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Being empty at first tells a callback that was not called from one that reported a
        // failure.
        std::optional<SaveResult> reported;
        // Starts as a success, so the failure checked below must come from the call.
        SaveResult returned = true;
        const auto out = capturedConsole([&] {
            returned =
                c.assistant.saveWithFiles(db(), cloud, [&](const SaveResult& r) { reported = r; });
        });
        ASSERT_TRUE(reported);
        EXPECT_FALSE(succeeded(*reported));
        EXPECT_FALSE(succeeded(returned));
        EXPECT_THAT(out, StartsWith(c.prefix));
        EXPECT_THAT(out, HasSubstr(c.problem));
        EXPECT_EQ(count("chatAssistant"), 0);
        EXPECT_EQ(count("chatAssistantFile"), 0);
        // The same cloud double serves both rounds, so it must still be empty after the second: a
        // save that failed locally sends nothing.
        EXPECT_TRUE(cloud.uploads.empty());
    }
}

}  // namespace
}  // namespace morlane::test
