/*
 * These tests pin the JSON form of the assistant records in both directions. Request bodies are
 * built in code and compared with the expected JSON; replies are decoded, checked field by field
 * and encoded again. Failure tables start from one valid reply, damage a single member, and state
 * the error kind and the path that decoding must report. The smaller deletion and file records get
 * the same treatment at the end.
 */
#include <gtest/gtest.h>

#include "ai-records/Assistant.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::DecodingFailureCase;
using test::encodesTo;

// The shared starting body: its description is absent and its metadata empty, so tests can add
// either and see what changes in the JSON.
AssistantCreate sampleCreate() {
    return {.model = "gpt-4-1106-preview",
            .name = "Helper",
            .instructions = "Be brief.",
            .description = std::nullopt,
            .tools = {AssistantTool::codeInterpreter(), AssistantTool::retrieval()},
            .fileIds = {"file-1", "file-2"},
            .metadata = {}};
}

TEST(AssistantCreate, WritesEveryFieldInOrderAndDescriptionOnlyWhenPresent) {
    struct Case {
        AssistantCreate body;
        std::string json;
    };
    AssistantCreate bare{.model = "m", .name = "n", .instructions = "i"};
    // Present but empty must still be written as "description":"", unlike the absent description
    // in bare, for which the key is left out.
    AssistantCreate withEmptyDescription = bare;
    withEmptyDescription.description = "";
    AssistantCreate withMetadata = sampleCreate();
    withMetadata.description = "About";
    withMetadata.metadata = {{"k", "v"}};
    const Case cases[] = {
        {sampleCreate(),
         R"({"model":"gpt-4-1106-preview","name":"Helper","instructions":"Be brief.",)"
         R"("tools":[{"type":"code_interpreter"},{"type":"retrieval"}],)"
         R"("file_ids":["file-1","file-2"],"metadata":{}})"},
        // Empty lists and maps are written, never left out.
        {bare,
         R"({"model":"m","name":"n","instructions":"i","tools":[],"file_ids":[],"metadata":{}})"},
        {withEmptyDescription,
         R"({"model":"m","name":"n","instructions":"i","description":"","tools":[],)"
         R"("file_ids":[],"metadata":{}})"},
        {withMetadata,
         R"({"model":"gpt-4-1106-preview","name":"Helper","instructions":"Be brief.",)"
         R"("description":"About","tools":[{"type":"code_interpreter"},{"type":"retrieval"}],)"
         R"("file_ids":["file-1","file-2"],"metadata":{"k":"v"}})"},
    };
    for (const auto& c : cases) EXPECT_TRUE(encodesTo(c.body, c.json));
}

TEST(AssistantUpdate, EncodesLikeTheCreateBodyWithTheSameFields) {
    const AssistantCreate create = sampleCreate();
    // The fields are given by position, so this line depends on the order in which AssistantUpdate
    // declares them. The strings are neighbours of the same type, and swapping two in the record
    // would still compile.
    const AssistantUpdate update{create.model, create.name,    create.instructions, "d",
                                 create.tools, create.fileIds, create.metadata};
    AssistantCreate withDescription = create;
    // The sample has no description, so it is added here to match the "d" given to the update; the
    // two bodies must then be equal as JSON.
    withDescription.description = "d";
    EXPECT_EQ(toJson(update), toJson(withDescription));
    EXPECT_EQ(decodeJSON<AssistantUpdate>(encodeJSON(update)), update);
}

// A complete valid reply in which every field is filled. It serves as the round-trip sample and as
// the base that resultWith alters, so a change here affects the failure cases too.
constexpr std::string_view resultJson =
    R"({"id":"asst_1","object":"assistant","created_at":1700000000,"model":"m","name":"n",)"
    R"("instructions":"i","description":"d","tools":[{"type":"code_interpreter"},)"
    R"({"type":"retrieval"}],"file_ids":["f"],"metadata":{"a":"b"}})";

TEST(AssistantResult, DecodesAndEncodesBackToTheSameObject) {
    const auto result = decodeJSON<AssistantResult>(resultJson);
    EXPECT_EQ(result.id, "asst_1");
    EXPECT_EQ(result.object, "assistant");
    EXPECT_EQ(result.createdAt, 1700000000);
    EXPECT_EQ(result.description, "d");
    ASSERT_EQ(result.tools.size(), 2u);
    EXPECT_TRUE(result.tools[0].isCodeInterpreter());
    EXPECT_TRUE(result.tools[1].isRetrieval());
    EXPECT_EQ(result.fileIds, std::vector<std::string>{"f"});
    EXPECT_EQ(result.metadata, (std::map<std::string, std::string>{{"a", "b"}}));
    // Encoding the decoded value again would show a field that was read but is not written back.
    EXPECT_TRUE(encodesTo(result, resultJson));
}

TEST(AssistantResult, ReadsAMissingOrNullDescriptionAsAbsent) {
    // The first body has a null description, the second has none and carries an unknown key
    // instead, which must be ignored. Both read as absent, and encoding again leaves the key out,
    // so null does not survive a round trip.
    for (const char* json :
         {R"({"id":"a","object":"assistant","created_at":1,"model":"m","name":"n",)"
          R"("instructions":"i","description":null,"tools":[],"file_ids":[],"metadata":{}})",
          R"({"id":"a","object":"assistant","created_at":1,"model":"m","name":"n",)"
          R"("instructions":"i","tools":[],"file_ids":[],"metadata":{},"unknown":5})"}) {
        const auto result = decodeJSON<AssistantResult>(json);
        EXPECT_FALSE(result.description.has_value()) << json;
        EXPECT_TRUE(result.metadata.empty()) << json;
        EXPECT_FALSE(toJson(result).contains("description")) << json;
    }
}

// A valid reply with one member replaced (or removed, when the value is empty).
std::string resultWith(std::string_view key, std::string_view value) {
    // The stored reply is parsed afresh on each call, so one case cannot affect the next.
    return test::withMember(Json::parse(resultJson), key, value);
}

TEST(AssistantResult, FailsAtTheFirstBadFieldInKeyOrder) {
    // A removed member gives keyNotFound with an empty path, since the path names the object that
    // lacks the key. For created_at, the string "1" has the wrong type, while 1.5 is a number that
    // cannot be held as an integer and so counts as corrupted data. List positions appear in the
    // path as "Index 1", counted from zero: the valid tool at 0 is passed and "browser" at 1 is
    // refused.
    const DecodingFailureCase cases[] = {
        {resultWith("id", ""), Kind::keyNotFound, {}},
        {resultWith("created_at", R"("1")"), Kind::typeMismatch, {"created_at"}},
        {resultWith("created_at", "1.5"), Kind::dataCorrupted, {"created_at"}},
        {resultWith("name", "null"), Kind::valueNotFound, {"name"}},
        {resultWith("instructions", "null"), Kind::valueNotFound, {"instructions"}},
        {resultWith("description", "7"), Kind::typeMismatch, {"description"}},
        {resultWith("tools", ""), Kind::keyNotFound, {}},
        {resultWith("tools", R"([{"type":"code_interpreter"},{"type":"browser"}])"),
         Kind::dataCorrupted,
         {"tools", "Index 1", "type"},
         "Invalid tool type"},
        {resultWith("file_ids", ""), Kind::keyNotFound, {}},
        {resultWith("file_ids", "[1]"), Kind::typeMismatch, {"file_ids", "Index 0"}},
        {resultWith("metadata", ""), Kind::keyNotFound, {}},
        {resultWith("metadata", R"({"n":1})"), Kind::typeMismatch, {"metadata", "n"}},
        // "name" is read before "metadata": its fault is the one reported.
        {R"({"id":"a","object":"o","created_at":1,"model":"m","name":2,"instructions":"i",)"
         R"("tools":[],"file_ids":[],"metadata":{"n":1}})",
         Kind::typeMismatch,
         {"name"}},
    };
    test::expectDecodingFailures<AssistantResult>(cases);
}

TEST(AssistantResult, KeyNotFoundNamesTheMissingKey) {
    // As the path is empty for a missing key, the description is checked for the key's name;
    // without it the reader could not tell which member was missing.
    const DecodingError e = test::decodingError<AssistantResult>(resultWith("file_ids", ""));
    EXPECT_NE(e.debugDescription().find("file_ids"), std::string::npos) << e.what();
}

TEST(AssistantDeletionResults, ReadTheDeletedFlag) {
    // The flag is false here, so the test would notice a decoder that took the presence of the key
    // for a yes.
    const auto deleted = decodeJSON<AssistantResultDelete>(
        R"({"id":"a","object":"assistant.deleted","deleted":false})");
    EXPECT_FALSE(deleted.deleted);
    EXPECT_TRUE(encodesTo(deleted, R"({"id":"a","object":"assistant.deleted","deleted":false})"));
    // The keys come in a different order from the one written below, since reading must not depend
    // on the order of members.
    const auto detached = decodeJSON<AssistantFileResultDelete>(
        R"({"deleted":true,"object":"assistant.file.deleted","id":"file-1"})");
    EXPECT_TRUE(detached.deleted);
    EXPECT_TRUE(
        encodesTo(detached, R"({"id":"file-1","object":"assistant.file.deleted","deleted":true})"));

    // Only a JSON boolean is accepted: neither the string "true" nor the number 0 is converted.
    // Both deletion records share these cases because they have the same three keys.
    const DecodingFailureCase cases[] = {
        {R"({"id":"a","object":"o"})", Kind::keyNotFound, {}},
        {R"({"id":"a","object":"o","deleted":"true"})", Kind::typeMismatch, {"deleted"}},
        {R"({"id":"a","object":"o","deleted":0})", Kind::typeMismatch, {"deleted"}},
        {R"({"id":"a","object":null,"deleted":true})", Kind::valueNotFound, {"object"}},
    };
    test::expectDecodingFailures<AssistantResultDelete>(cases);
    test::expectDecodingFailures<AssistantFileResultDelete>(cases);
}

TEST(AssistantFileRecords, EncodeAndDecodeTheirKeys) {
    EXPECT_TRUE(encodesTo(AssistantFileCreate{"file-abc"}, R"({"file_id":"file-abc"})"));
    EXPECT_EQ(decodeJSON<AssistantFileCreate>(R"({"file_id":"x"})").fileId, "x");

    constexpr std::string_view fileJson =
        R"({"id":"file-1","object":"assistant.file","created_at":42,"assistant_id":"asst_1"})";
    const auto file = decodeJSON<AssistantFileResult>(fileJson);
    // Again filled by position: id, object, creation time, then the assistant's id. Three of the
    // four are strings, so their order has to be kept with care.
    EXPECT_EQ(file, (AssistantFileResult{"file-1", "assistant.file", 42, "asst_1"}));
    EXPECT_TRUE(encodesTo(file, fileJson));

    // The boolean true for created_at must not be read as the number 1.
    const DecodingFailureCase cases[] = {
        {R"({"id":"f","object":"o","created_at":1})", Kind::keyNotFound, {}},
        {R"({"id":"f","object":"o","created_at":1,"assistant_id":null})",
         Kind::valueNotFound,
         {"assistant_id"}},
        {R"({"id":"f","object":"o","created_at":true,"assistant_id":"a"})",
         Kind::typeMismatch,
         {"created_at"}},
    };
    test::expectDecodingFailures<AssistantFileResult>(cases);
    // An empty object is refused, since file_id is the one key this record needs and it has no
    // default.
    test::expectDecodingFailures<AssistantFileCreate>({{R"({})", Kind::keyNotFound, {}}});
}

}  // namespace
}  // namespace morlane
