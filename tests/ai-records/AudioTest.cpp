/*
 * Checks the two forms of the audio queries, a multipart body and JSON, and the reading of the
 * result records. For multipart, small helpers assemble the expected body by hand from a file
 * head, the raw audio bytes, text parts and a closing delimiter, and the tests compare whole
 * bodies or search for one part. The helpers write the boundary "B" into their text, so queries
 * must be encoded with that same boundary. For JSON, the tests compare encoded text, decode it
 * again and go through tables of refused input.
 */
#include <gtest/gtest.h>

#include "ai-records/Audio.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;
using test::expectDecodingFailures;

// Audio bytes with a NUL, CR LF and a non-UTF-8 byte: they must pass through raw.
Bytes audioBytes() {
    return Bytes{'I', 'D', '3', 0x00, '\r', '\n', 0xFF};
}

// Ends with the blank line that separates part headers from content, so the raw audio must follow
// directly. The content type is fixed and does not depend on the file name.
std::string fileHead(std::string_view fileName) {
    return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
           std::string(fileName) + "\"\r\nContent-Type: audio/mpeg\r\n\r\n";
}

// Ends with its own CRLF, so that the next delimiter, or the closing one, starts on a new line.
std::string textPart(std::string_view name, std::string_view value) {
    return "--B\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n" +
           std::string(value) + "\r\n";
}

// Text parts appear in the order given, so callers must list them in the order the query sends
// them.
Bytes body(std::string_view fileName, std::initializer_list<std::string> textParts) {
    Bytes out = toBytes(fileHead(fileName));
    append(out, audioBytes());
    // The audio bytes carry no line end of their own. Without this CRLF the next delimiter would
    // run on from the last audio byte.
    append(out, "\r\n");
    for (const auto& part : textParts) append(out, part);
    append(out, "--B--\r\n");
    return out;
}

TEST(AudioMultipart, TranscriptionSendsEveryPartInOrderAsMpeg) {
    // The temperature is set to zero, which differs from leaving it unset: a test of the value
    // instead of its presence would drop the part.
    const AudioTranscriptionQuery query{.file = audioBytes(),
                                        .fileName = "memo.wav",
                                        .model = "whisper-1",
                                        .prompt = "names: Ada",
                                        .temperature = 0.0,
                                        .language = "de"};
    // A WAV file still goes out as audio/mpeg; a zero temperature as "0.0".
    const Bytes expected =
        body("memo.wav", {textPart("model", "whisper-1"), textPart("prompt", "names: Ada"),
                          textPart("temperature", "0.0"), textPart("language", "de")});
    // Both sides become std::string, whose comparison uses the length and does not stop at the NUL
    // inside the audio bytes.
    EXPECT_EQ(toString(query.multipartEntries("B")), toString(expected));
}

TEST(AudioMultipart, AbsentOptionalsGiveOnlyFileAndModel) {
    // Unset optionals must leave out the whole part. A part with an empty value would make the
    // body differ.
    const AudioTranscriptionQuery query{
        .file = audioBytes(), .fileName = "a.mp3", .model = "whisper-1"};
    EXPECT_EQ(toString(query.multipartEntries("B")),
              toString(body("a.mp3", {textPart("model", "whisper-1")})));
}

TEST(AudioMultipart, TranslationHasNoLanguagePart) {
    const AudioTranslationQuery query{.file = audioBytes(),
                                      .fileName = "talk.m4a",
                                      .model = "whisper-1",
                                      .prompt = "p",
                                      .temperature = 0.2};
    const Bytes expected = body(
        "talk.m4a",
        {textPart("model", "whisper-1"), textPart("prompt", "p"), textPart("temperature", "0.2")});
    EXPECT_EQ(toString(query.multipartEntries("B")), toString(expected));
}

TEST(AudioMultipart, TemperatureIsShortestTextWithAFraction) {
    // The expected text is the shortest that reads back as the same double, with ".0" added to
    // whole numbers. So 0.1 stays "0.1" with no trail of extra digits, while 2/3 needs sixteen
    // digits.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"}, {0.5, "0.5"}, {0.1, "0.1"}, {2.0 / 3.0, "0.6666666666666666"}};
    for (const auto& [temperature, text] : cases) {
        const AudioTranslationQuery query{
            .file = {}, .fileName = "f", .model = "m", .temperature = temperature};
        const std::string sent = toString(query.multipartEntries("B"));
        // The searched text is a whole part, from its delimiter to the CRLF after the value, so
        // "0.5" could not match inside a longer number such as "0.55".
        EXPECT_NE(sent.find(textPart("temperature", text)), std::string::npos) << sent;
    }
}

TEST(AudioJson, QueriesWriteFieldNameKeysAndBase64File) {
    const AudioTranscriptionQuery full{.file = audioBytes(),
                                       .fileName = "memo.wav",
                                       .model = "whisper-1",
                                       .prompt = "p",
                                       .temperature = 0.5,
                                       .language = "de"};
    // The seven audio bytes encode in groups of three: "ID3" gives SUQz, the NUL, CR and LF give
    // AA0K, and the lone 0xFF gives /w==. Here the temperature is a JSON number, not text as in
    // the multipart form.
    EXPECT_TRUE(encodesTo(full, R"({"file":"SUQzAA0K/w==","fileName":"memo.wav","model":"whisper-1",
                           "prompt":"p","temperature":0.5,"language":"de"})"));
    EXPECT_EQ(decodeJSON<AudioTranscriptionQuery>(encodeJSON(full)), full);

    const AudioTranslationQuery bare{.file = {}, .fileName = "t.mp3", .model = "whisper-1"};
    // An empty file is still written, as an empty string, because "file" is a required key. The
    // unset prompt and temperature leave no key at all.
    EXPECT_TRUE(encodesTo(bare, R"({"file":"","fileName":"t.mp3","model":"whisper-1"})"));
    EXPECT_EQ(decodeJSON<AudioTranslationQuery>(encodeJSON(bare)), bare);
}

TEST(AudioJson, TranslationIgnoresALanguageKey) {
    const auto query = decodeJSON<AudioTranslationQuery>(
        R"({"file":"AQI=","fileName":"f","model":"m","language":"fr","temperature":null})");
    // "AQI=" is base64 for the bytes 1 and 2. The null temperature reads as unset, which is why
    // the encoded text below has no temperature key.
    EXPECT_EQ(query, (AudioTranslationQuery{.file = {1, 2}, .fileName = "f", .model = "m"}));
    EXPECT_TRUE(encodesTo(query, R"({"file":"AQI=","fileName":"f","model":"m"})"));
}

TEST(AudioJson, QueryDecodingFailures) {
    // Missing keys give an empty path because the query is the outermost object, while wrong
    // values name their key. An empty "file" is accepted, so the rows that use it fail on a later
    // key.
    expectDecodingFailures<AudioTranscriptionQuery>({
        // file first
        {R"({"fileName":"f"})", Kind::keyNotFound, {}},
        // file not base64
        {R"({"file":"@@@","fileName":"f","model":"m"})", Kind::dataCorrupted, {"file"}},
        // file as bytes array
        {R"({"file":[1,2],"fileName":"f","model":"m"})", Kind::typeMismatch, {"file"}},
        // snake_case name is not the key
        {R"({"file":"","file_name":"f","model":"m"})", Kind::keyNotFound, {}},
        // model null
        {R"({"file":"","fileName":"f","model":null})", Kind::valueNotFound, {"model"}},
        // temperature as text
        {R"({"file":"","fileName":"f","model":"m","temperature":"0.1"})",
         Kind::typeMismatch,
         {"temperature"}},
        // language as number
        {R"({"file":"","fileName":"f","model":"m","language":1})",
         Kind::typeMismatch,
         {"language"}},
    });
}

TEST(AudioJson, ResultsReadTextAndIgnoreTheRest) {
    EXPECT_EQ(decodeJSON<AudioTranscriptionResult>(R"({"text":"hallo","duration":3.2})"),
              AudioTranscriptionResult{"hallo"});
    EXPECT_EQ(decodeJSON<AudioTranslationResult>(R"({"task":"translate","text":"hello"})"),
              AudioTranslationResult{"hello"});
    EXPECT_TRUE(encodesTo(AudioTranslationResult{"hi"}, R"({"text":"hi"})"));

    // One table serves both result types, so a change that makes only one of them more lenient
    // fails here.
    const std::vector<test::DecodingFailureCase> failures = {
        // no text
        {R"({"segments":[]})", Kind::keyNotFound, {}},
        // null text
        {R"({"text":null})", Kind::valueNotFound, {"text"}},
        // not an object
        {R"("hello")", Kind::typeMismatch, {}},
    };
    expectDecodingFailures<AudioTranscriptionResult>(failures);
    expectDecodingFailures<AudioTranslationResult>(failures);
}

}  // namespace
}  // namespace morlane
