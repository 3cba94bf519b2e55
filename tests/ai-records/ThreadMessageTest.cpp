/*
 * Pins the JSON form of thread messages from the inside out: annotations, content items, whole
 * messages and pages of messages. Annotations and content items are tagged unions, where "type"
 * picks the one member that is read and the accessor that returns a non-null pointer. Failure
 * tables fix the order in which members are read, since the first fault met is the one reported,
 * with a path that grows through each enclosing list and object. Equality of content is looser
 * than its JSON, so annotations are checked through accessors or encoded text instead.
 */
#include <gtest/gtest.h>

#include "ai-records/ThreadMessage.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::DecodingFailureCase;
using test::encodesTo;
using Content = ThreadMessageContent;
using Annotation = ThreadMessageContent::MessageText::Annotation;

// Both samples are also the expected output, so their key order matters: type, text, the two
// indexes, then the file member. A payload encoded alone puts the file member before the indexes.
constexpr std::string_view citationJson =
    R"({"type":"file_citation","text":"【1†source】","start_index":10,"end_index":22,)"
    R"("file_citation":{"file_id":"file-1","quote":"the quote"}})";
constexpr std::string_view pathJson =
    R"({"type":"file_path","text":"sandbox:/mnt/data/out.csv","start_index":3,"end_index":30,)"
    R"("file_path":{"file_id":"file-2"}})";

// The tag decides which accessor gives a pointer, so each is asserted non-null before it is
// followed. annotationText() gives the text whichever kind is held.
TEST(ThreadMessageAnnotation, DecodesEitherKindFromOneFlatObject) {
    const auto citation = decodeJSON<Annotation>(citationJson);
    ASSERT_NE(citation.citation(), nullptr);
    EXPECT_EQ(citation.citation()->type, "file_citation");
    EXPECT_EQ(citation.citation()->fileCitation.fileId, "file-1");
    EXPECT_EQ(citation.citation()->fileCitation.quote, "the quote");
    EXPECT_EQ(citation.citation()->startIndex, 10);
    EXPECT_EQ(citation.citation()->endIndex, 22);
    EXPECT_EQ(citation.annotationText(), "【1†source】");
    EXPECT_TRUE(encodesTo(citation, citationJson));

    const auto path = decodeJSON<Annotation>(pathJson);
    ASSERT_NE(path.path(), nullptr);
    EXPECT_EQ(path.path()->type, "file_path");
    EXPECT_EQ(path.path()->filePath.fileId, "file-2");
    EXPECT_EQ(path.annotationText(), "sandbox:/mnt/data/out.csv");
    EXPECT_TRUE(encodesTo(path, pathJson));
}

// The file_citation object here lacks file_id and quote and would fail if it were decoded. It does
// no harm because the tag is file_path, so a stray member of the other kind cannot break an
// annotation.
TEST(ThreadMessageAnnotation, ReadsOnlyTheMemberOfItsTag) {
    const auto path =
        decodeJSON<Annotation>(R"({"type":"file_path","text":"t","start_index":0,"end_index":1,)"
                               R"("file_path":{"file_id":"f"},"file_citation":{"broken":true}})");
    ASSERT_NE(path.path(), nullptr);
    EXPECT_EQ(path.path()->filePath.fileId, "f");
}

TEST(ThreadMessageAnnotation, FailsWithDecoderErrorsInReadOrderOrInvalidType) {
    // The type is judged before anything else, so {"type":"File_path"} is an invalid type although
    // all its other members are missing too. After it come end_index, start_index, text and last
    // the file member. The rows with "text":1 trace this: without end_index the fault is
    // keyNotFound, with it the fault moves to start_index, and once that is a number it moves to
    // text.
    const DecodingFailureCase cases[] = {
        {R"({"type":"file_citation","text":"t","start_index":0,"end_index":1,)"
         R"("file_citation":{"file_id":"f"}})",
         Kind::keyNotFound,
         {"file_citation"}},
        {R"({"type":"url_citation","text":"t","start_index":0,"end_index":1,)"
         R"("file_path":{"file_id":"f"}})",
         Kind::dataCorrupted,
         {"type"},
         "Invalid type"},
        {R"({"type":"File_path"})", Kind::dataCorrupted, {"type"}, "Invalid type"},
        {R"({"text":"t"})", Kind::keyNotFound, {}},
        // "end_index" is read before "start_index" and "text".
        {R"({"type":"file_path","text":1,"start_index":"0"})", Kind::keyNotFound, {}},
        {R"({"type":"file_path","text":1,"start_index":"0","end_index":1})",
         Kind::typeMismatch,
         {"start_index"}},
        {R"({"type":"file_path","text":1,"start_index":0,"end_index":1})",
         Kind::typeMismatch,
         {"text"}},
        {R"({"type":"file_path","text":"t","start_index":0,"end_index":1.5})",
         Kind::dataCorrupted,
         {"end_index"}},
        {R"({"type":"file_path","text":"t","start_index":0,"end_index":1})", Kind::keyNotFound, {}},
    };
    test::expectDecodingFailures<Annotation>(cases);
}

// Decoded directly, a payload takes no notice of "type": something_else, a missing key and even
// the number 7 are all accepted, and the fixed name is what gets written. Checking the tag is
// therefore up to the annotation that encloses the payload.
TEST(ThreadMessageAnnotation, PayloadsReadAloneKeepTheirFixedType) {
    for (
        const char* json :
        {R"({"type":"something_else","text":"t","file_citation":{"file_id":"f","quote":"q"},)"
         R"("start_index":1,"end_index":2})",
         R"({"text":"t","file_citation":{"file_id":"f","quote":"q"},"start_index":1,"end_index":2})"}) {
        const auto citation = decodeJSON<Annotation::FileCitation>(json);
        EXPECT_EQ(citation.type, "file_citation") << json;
        EXPECT_TRUE(encodesTo(
            citation,
            R"({"type":"file_citation","text":"t","file_citation":{"file_id":"f","quote":"q"},)"
            R"("start_index":1,"end_index":2})"));
    }
    const auto path = decodeJSON<Annotation::FilePath>(
        R"({"type":7,"text":"t","file_path":{"file_id":"f"},"start_index":1,"end_index":2})");
    EXPECT_EQ(path.type, "file_path");
    EXPECT_TRUE(encodesTo(path, R"({"type":"file_path","text":"t","file_path":{"file_id":"f"},)"
                                R"("start_index":1,"end_index":2})"));
    // Read alone, the order is text, the file member, then the indexes.
    test::expectDecodingFailures<Annotation::FilePath>(
        {{R"({"text":"t","start_index":"x"})", Kind::keyNotFound, {}}});
}

TEST(ThreadMessageContent, DecodesTextAndImageItems) {
    // pathJson is a string_view, which needs turning into a std::string before it can be joined
    // with +.
    const auto text =
        decodeJSON<Content>(R"({"type":"text","text":{"value":"See file","annotations":[)" +
                            std::string(pathJson) + "]}}");
    ASSERT_NE(text.message(), nullptr);
    EXPECT_EQ(text.message()->value, "See file");
    ASSERT_EQ(text.message()->annotations.size(), 1u);
    EXPECT_NE(text.message()->annotations[0].path(), nullptr);

    // "text":5 would be a type mismatch if it were read, but the image_file tag leaves it alone.
    // The plain text item below does the same with "image_file":1. Neither stray member is written
    // back.
    const auto image =
        decodeJSON<Content>(R"({"type":"image_file","image_file":{"file_id":"file-9"},"text":5})");
    ASSERT_NE(image.file(), nullptr);
    EXPECT_EQ(image.file()->fileId, "file-9");
    EXPECT_TRUE(encodesTo(image, R"({"type":"image_file","image_file":{"file_id":"file-9"}})"));

    const auto plain = decodeJSON<Content>(
        R"({"type":"text","text":{"value":"Hi","annotations":[]},"image_file":1})");
    EXPECT_TRUE(encodesTo(plain, R"({"type":"text","text":{"value":"Hi","annotations":[]}})"));
}

TEST(ThreadMessageContent, FailsWithInvalidTypeOrTheDecoderError) {
    // An unknown, wrongly capitalised or empty type gives the same "Invalid type" at "type". The
    // two image_file rows differ in depth: with the member missing the path is empty, while an
    // empty object is reported at "image_file" because file_id is missing inside it. Annotations
    // may be empty but not null.
    const DecodingFailureCase cases[] = {
        {R"({"type":"image_url","image_url":{"url":"x"}})",
         Kind::dataCorrupted,
         {"type"},
         "Invalid type"},
        {R"({"type":"Text","text":{"value":"a","annotations":[]}})",
         Kind::dataCorrupted,
         {"type"},
         "Invalid type"},
        {R"({"type":"","text":{"value":"a","annotations":[]}})",
         Kind::dataCorrupted,
         {"type"},
         "Invalid type"},
        {R"({"type":"image_file"})", Kind::keyNotFound, {}},
        {R"({"type":"image_file","image_file":{}})", Kind::keyNotFound, {"image_file"}},
        {R"({"type":"text","text":{"value":"a"}})", Kind::keyNotFound, {"text"}},
        {R"({"type":"text","text":{"value":"a","annotations":null}})",
         Kind::valueNotFound,
         {"text", "annotations"}},
        {R"({"type":"text","text":{"value":"a","annotations":[{"type":"x"}]}})",
         Kind::dataCorrupted,
         {"text", "annotations", "Index 0", "type"},
         "Invalid type"},
        {R"({"type":"text","text":"a"})", Kind::typeMismatch, {"text"}},
    };
    test::expectDecodingFailures<Content>(cases);
}

// Two texts are equal when their values are, whatever their annotations, so == cannot show that
// annotations survived a round trip. Text "f" and file id "f" still differ because the kinds
// differ, and this is tried with each kind on the left.
TEST(ThreadMessageContent, ComparesTextValuesOrFileIdsOnly) {
    const auto text = [](std::string value, std::vector<Annotation> annotations) {
        return Content::text({std::move(value), std::move(annotations)});
    };
    const auto withNote = decodeJSON<Annotation>(citationJson);
    EXPECT_EQ(text("a", {}), text("a", {withNote}));
    EXPECT_NE(text("a", {}), text("b", {}));
    EXPECT_EQ(Content::image({"f"}), Content::image({"f"}));
    EXPECT_NE(Content::image({"f"}), Content::image({"g"}));
    EXPECT_NE(text("f", {}), Content::image({"f"}));
    EXPECT_NE(Content::image({"f"}), text("f", {}));
}

Json sampleMessage() {
    // The two ways of being absent are both here: assistant_id is null and run_id is missing
    // altogether. "metadata" is read past and does not appear in the encoded message.
    return Json::parse(R"({
        "id": "msg_1", "object": "thread.message", "created_at": 1699017614,
        "thread_id": "thread_1", "role": "assistant",
        "content": [{"type": "text", "text": {"value": "Hello", "annotations": []}}],
        "assistant_id": null, "file_ids": [], "metadata": {}
    })");
}

// The value is JSON text, so strings carry their own quotes, and an empty value removes the key
// from a new copy of the sample.
std::string messageWith(std::string_view key, std::string_view value) {
    return test::withMember(sampleMessage(), key, value);
}

TEST(ThreadMessage, ReadsNullAndMissingIdsAsAbsentAndOmitsThem) {
    const auto message = fromJson<ThreadMessage>(sampleMessage());
    EXPECT_EQ(message.role, Chat::Role::assistant);
    EXPECT_FALSE(message.assistantId.has_value());
    EXPECT_FALSE(message.runId.has_value());
    ASSERT_EQ(message.content.size(), 1u);
    EXPECT_EQ(message.content[0], Content::text({"Hello", {}}));
    EXPECT_TRUE(encodesTo(
        message, R"({"id":"msg_1","object":"thread.message","created_at":1699017614,)"
                 R"("thread_id":"thread_1","role":"assistant",)"
                 R"("content":[{"type":"text","text":{"value":"Hello","annotations":[]}}],)"
                 R"("file_ids":[]})"));

    // The members are given by position, in the same order as the JSON keys. Several neighbours
    // are strings, so two swapped values would still compile; the JSON below is what would reveal
    // it.
    const ThreadMessage built{"msg_2",    "thread.message", 5,
                              "thread_1", Chat::Role::user, {Content::image({"file-1"})},
                              "asst_1",   "run_1",          {"file-1"}};
    EXPECT_TRUE(encodesTo(
        built,
        R"({"id":"msg_2","object":"thread.message","created_at":5,"thread_id":"thread_1",)"
        R"("role":"user","content":[{"type":"image_file","image_file":{"file_id":"file-1"}}],)"
        R"("assistant_id":"asst_1","run_id":"run_1","file_ids":["file-1"]})"));
    const auto back = fromJson<ThreadMessage>(toJson(built));
    EXPECT_EQ(back.assistantId, "asst_1");
    EXPECT_EQ(back.runId, "run_1");
    EXPECT_EQ(back.content, built.content);
}

TEST(ThreadMessage, FailsAtTheFirstBadFieldInKeyOrder) {
    // Being optional covers null and missing, not a wrong type: run_id 3 still fails. file_ids is
    // required even though it may be empty, so removing it is keyNotFound at the top level.
    const DecodingFailureCase cases[] = {
        {messageWith("file_ids", ""), Kind::keyNotFound, {}},
        {messageWith("created_at", "1699017614.5"), Kind::dataCorrupted, {"created_at"}},
        {messageWith("role", R"("tool")"), Kind::dataCorrupted, {"role"}},
        {messageWith("content", R"([{"type":"image_url"}])"),
         Kind::dataCorrupted,
         {"content", "Index 0", "type"},
         "Invalid type"},
        {messageWith("run_id", "3"), Kind::typeMismatch, {"run_id"}},
        {messageWith("thread_id", "null"), Kind::valueNotFound, {"thread_id"}},
    };
    test::expectDecodingFailures<ThreadMessage>(cases);
}

// A page is read as a unit: a single bad message makes the whole decode throw instead of being
// skipped.
TEST(ThreadMessageDatas, DecodesAPageAndFailsWholeOnOneBadMessage) {
    Json page = Json::parse(R"({"object":"list","first_id":"msg_1","last_id":"msg_1",
                                "has_more":false})");
    page["data"] = Json::array({sampleMessage()});
    const auto decoded = fromJson<ThreadMessageDatas>(page);
    ASSERT_EQ(decoded.data.size(), 1u);
    EXPECT_EQ(decoded.data[0].id, "msg_1");
    EXPECT_FALSE(decoded.hasMore);
    // The list's own "object" is not part of the page.
    const Json written = toJson(decoded);
    EXPECT_FALSE(written.contains("object"));
    // "data" was added to the page last but is written first, so the order comes from the encoder
    // and not from the input.
    EXPECT_EQ(std::vector<std::string>({"data", "first_id", "last_id", "has_more"}), [&] {
        std::vector<std::string> keys;
        for (const auto& [key, value] : written.items()) keys.push_back(key);
        return keys;
    }());

    // An empty page is valid with empty ids, and has_more is taken as given even when there are no
    // messages. Null ids are refused in the cases below.
    const auto empty =
        decodeJSON<ThreadMessageDatas>(R"({"data":[],"first_id":"","last_id":"","has_more":true})");
    EXPECT_TRUE(empty.data.empty());
    EXPECT_TRUE(encodesTo(empty, R"({"data":[],"first_id":"","last_id":"","has_more":true})"));

    // The copy leaves the page intact. Its first message stays good and the second gets the type
    // "Text", so the path must lead through "data", "Index 1", "content", "Index 0" to "type".
    Json bad = page;
    bad["data"].push_back(sampleMessage());
    bad["data"][1]["content"][0]["type"] = "Text";
    const DecodingFailureCase cases[] = {
        {R"({"data":[],"first_id":null,"last_id":"b","has_more":false})",
         Kind::valueNotFound,
         {"first_id"}},
        {R"({"data":[],"first_id":"a","last_id":null,"has_more":false})",
         Kind::valueNotFound,
         {"last_id"}},
        {R"({"data":[],"first_id":"a","last_id":"b"})", Kind::keyNotFound, {}},
        {R"({"first_id":"a","last_id":"b","has_more":false})", Kind::keyNotFound, {}},
        {bad.dump(),
         Kind::dataCorrupted,
         {"data", "Index 1", "content", "Index 0", "type"},
         "Invalid type"},
    };
    test::expectDecodingFailures<ThreadMessageDatas>(cases);
}

}  // namespace
}  // namespace morlane
