/*
 * Checks file uploads from reading the source to the multipart body, and the JSON records around
 * them. FileCreate reads its source while it is being constructed, so tests of reading either pass
 * an opener that returns a scripted stream or write a real file into a temporary directory. The
 * multipart tests then compare the body byte for byte, and the last group covers the JSON of
 * uploads, queries and file replies. In the scripted tests a shared log of reads outlives the
 * stream and shows how often the source was asked.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ai-records/File.h"
#include "platform/FileUrl.h"
#include "tests/ai-records/RecordChecks.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::DecodingFailureCase;
using test::encodesTo;
using namespace std::string_literals;

TEST(FilePurpose, HasExactRawValues) {
    struct Case {
        FilePurpose purpose;
        const char* raw;
    };
    const Case cases[] = {{FilePurpose::fineTune, "fine-tune"},
                          {FilePurpose::fineTuneResults, "fine-tune-results"},
                          {FilePurpose::assistants, "assistants"},
                          {FilePurpose::assistantsOutput, "assistants_output"}};
    // Each purpose is checked in three ways: to its text, back from the text, and through JSON.
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.purpose), c.raw);
        EXPECT_EQ(fromRawValue<FilePurpose>(c.raw), c.purpose);
        EXPECT_EQ(decodeJSON<FilePurpose>(toJson(c.purpose).dump()), c.purpose);
    }
    // Matching is exact: a capital letter or a swapped hyphen and underscore gives no value, not
    // the nearest purpose.
    for (const char* other : {"Assistants", "fine_tune", "assistants-output", ""})
        EXPECT_FALSE(fromRawValue<FilePurpose>(other).has_value()) << other;
}

// A byte source that plays a script of read results: a positive count gives
// that many bytes ('a' for the first chunk, 'b' for the next, …), 0 the end,
// a negative count a read error. It logs every read's capacity.
class ScriptedStream final : public InputStream {
public:
    ScriptedStream(std::vector<std::ptrdiff_t> script,
                   std::shared_ptr<std::vector<std::size_t>> reads, bool opens = true)
        : script_(std::move(script)), reads_(std::move(reads)), opens_(opens) {}

    bool open() override { return opens_; }
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t capacity) override {
        // The capacity is logged before anything else, so the read that reports the end or an
        // error is counted too.
        reads_->push_back(capacity);
        // Once the script is used up, further reads keep reporting the end, so a script needs no
        // closing 0.
        if (next_ == script_.size()) return 0;
        const std::ptrdiff_t count = script_[next_];
        // For a negative count the loop does not run and the buffer stays untouched. Positive
        // counts in a script must fit the capacity the reader passes, which is 1024 in these
        // tests.
        for (std::ptrdiff_t i = 0; i < count; ++i)
            buffer[i] = static_cast<std::uint8_t>('a' + next_);
        ++next_;
        return count;
    }

private:
    std::vector<std::ptrdiff_t> script_;
    // Shared with the test, which reads the log after the upload has finished or failed and the
    // stream is gone.
    std::shared_ptr<std::vector<std::size_t>> reads_;
    bool opens_;
    std::size_t next_ = 0;
};

// Ties a read log to the openers made from it. The log has to be created before the upload,
// because the upload's constructor does the reading.
struct ScriptedUpload {
    std::shared_ptr<std::vector<std::size_t>> reads = std::make_shared<std::vector<std::size_t>>();

    UploadStreamOpener opener(std::vector<std::ptrdiff_t> script, bool opens = true) const {
        // The lambda holds its own copy of the script and a shared pointer to the log, so it does
        // not depend on this object. It ignores the URL it is given, which is why the tests can
        // name files that need not exist.
        return [script, opens, reads = reads](const std::string&) {
            return std::make_unique<ScriptedStream>(script, reads, opens);
        };
    }
};

TEST(FileCreateReading, ReadsTheWholeSourceInChunksOfAtMost1024Bytes) {
    ScriptedUpload upload;
    // The script gives 2348 bytes in three chunks filled with a, b and c. Lost, repeated or
    // swapped chunks would change the data compared below.
    const FileCreate create("file:///tmp/a.bin", FilePurpose::assistants,
                            upload.opener({1024, 1024, 300}));
    EXPECT_EQ(toString(create.data()),
              std::string(1024, 'a') + std::string(1024, 'b') + std::string(300, 'c'));
    // Three chunks, then the read that reports the end.
    EXPECT_EQ(*upload.reads, std::vector<std::size_t>(4, 1024));
}

TEST(FileCreateReading, ASourceWithNothingToReadGivesEmptyData) {
    ScriptedUpload upload;
    // With an empty script the first read already reports the end. That is a valid upload without
    // bytes, not an error.
    const FileCreate create("file:///tmp/empty", FilePurpose::fineTune, upload.opener({}));
    EXPECT_TRUE(create.data().empty());
}

// Keeping the bytes read before an error would upload a truncated file as if
// it were whole: the upload fails instead, after the console line.
TEST(FileCreateReading, AReadErrorFailsTheUploadAfterOneConsoleLine) {
    ScriptedUpload upload;
    // Capturing has to start before the constructor runs, since the console line is printed during
    // construction.
    testing::internal::CaptureStdout();
    try {
        // The 5 after the error would succeed if it were read, so a reader that went on past the
        // error would be noticed.
        FileCreate("file:///tmp/a.bin", FilePurpose::assistants,
                   upload.opener({1024, 1024, -1, 5}));
        ADD_FAILURE() << "built an upload from a failed read";
    } catch (const FileCreateError& e) {
        EXPECT_EQ(e, FileCreateError::readFail());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "读取文件失败\n");
    // Two full chunks and the failing read make three. The log can still be checked although no
    // upload was built, because the test shares its ownership.
    EXPECT_EQ(upload.reads->size(), 3u) << "reading must stop at the error";
}

TEST(FileCreateReading, FailsWithCreateStreamFailWhenNoSourceCanBeOpened) {
    ScriptedUpload upload;
    const test::TempDir dir;
    // An opener can fail in two ways: by returning no stream at all, or by returning one whose
    // open() gives false. Both must end in the same error.
    const std::vector<std::pair<std::string, UploadStreamOpener>> cases = {
        {"no source", [](const std::string&) { return std::unique_ptr<InputStream>(); }},
        {"source does not open", upload.opener({10}, /*opens=*/false)},
    };
    for (const auto& [name, opener] : cases) {
        testing::internal::CaptureStdout();
        try {
            FileCreate("file:///tmp/x", FilePurpose::assistants, opener);
            ADD_FAILURE() << name;
        } catch (const FileCreateError& e) {
            EXPECT_EQ(e, FileCreateError::createStreamFail()) << name;
        }
        // A source that cannot be opened prints nothing, unlike a read that fails midway. Fetching
        // the text also ends the capture, which must happen before the next round starts another.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
    }
    // Without an opener argument the upload goes to the real file system. The directory is a case
    // of its own because on POSIX systems it can be opened for reading and fails only at the first
    // read; it must still count as a source that cannot be opened.
    for (const auto& path : {dir / "missing.txt", dir.path()}) {
        try {
            FileCreate(fileUrlFromPath(path), FilePurpose::assistants);
            ADD_FAILURE() << path;
        } catch (const FileCreateError& e) {
            EXPECT_EQ(e, FileCreateError::createStreamFail()) << path;
        }
    }
}

TEST(FileCreateReading, ReadsARealFileByUrlOrPath) {
    const test::TempDir dir;
    // At 2500 bytes the file takes two full chunks of 1024 and a last one of 452.
    std::string contents(2500, '\0');
    // The cast keeps the low eight bits of i * 7. Since 7 is odd, any 256 bytes in a row contain
    // every byte value once, including NUL, CR and LF, so a text conversion on the way would show.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
    // The space in the name has to survive the trip into a URL and back to a path.
    const auto path = dir.write("docs/report data.pdf", contents);
    EXPECT_EQ(toString(FileCreate(fileUrlFromPath(path), FilePurpose::assistants).data()),
              contents);
    // A plain path without a scheme is accepted as well and must give the same bytes.
    EXPECT_EQ(toString(FileCreate(path.string(), FilePurpose::assistants).data()), contents);
}

TEST(MimeTypeForUpload, UsesTheRegistryElseOctetStream) {
    const test::TempDir dir;
    // The registry text lists only txt and pdf. The png row below still expects image/png, so a
    // type can also come from outside this list.
    const MimeTypes registry(dir.write("mime.types", "text/plain txt\napplication/pdf pdf\n"));
    struct Case {
        const char* url;
        const char* type;
    };
    // The last three rows have no usable extension: an unknown one, none at all, and a dot with
    // nothing after it. They fall back to the general binary type and do not fail.
    const Case cases[] = {
        {"file:///home/u/notes.txt", "text/plain"},
        {"file:///home/u/paper.pdf", "application/pdf"},
        {"file:///home/u/photo.png", "image/png"},
        {"file:///home/u/archive.tar.unknownext", "application/octet-stream"},
        {"file:///home/u/Makefile", "application/octet-stream"},
        {"file:///home/u/trailing.", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(mimeTypeForUpload(c.url, registry), c.type) << c.url;
}

// Builds an upload of a real file and returns its multipart body.
std::string uploadBody(const test::TempDir& dir, std::string_view name, std::string_view contents,
                       FilePurpose purpose) {
    // The file is written first because the constructor reads it at once; the body is then laid
    // out from the bytes held in memory.
    const FileCreate create(fileUrlFromPath(dir.write(name, contents)), purpose);
    return toString(create.multipartEntries("BOUNDARY"));
}

TEST(FileCreateMultipart, CarriesEachPurposeRawValue) {
    const test::TempDir dir;
    const std::pair<FilePurpose, const char*> cases[] = {
        {FilePurpose::fineTune, "fine-tune"},
        {FilePurpose::fineTuneResults, "fine-tune-results"},
        {FilePurpose::assistants, "assistants"},
        {FilePurpose::assistantsOutput, "assistants_output"},
    };
    for (const auto& [purpose, raw] : cases) {
        // The s suffix applies to the whole joined literal and makes it a std::string of full
        // length. As a plain C string it would end at the NUL after PNG. The file's own CR LF is
        // followed by a second one that belongs to the multipart layout.
        const std::string expected =
            "--BOUNDARY\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"chart.png\"\r\n"
            "Content-Type: image/png\r\n"
            "\r\n"
            "PNG\x00\xff\r\n"
            "\r\n"
            "--BOUNDARY\r\n"
            "Content-Disposition: form-data; name=\"purpose\"\r\n"
            "\r\n"s +
            raw +
            "\r\n"
            "--BOUNDARY--\r\n";
        // The file's own bytes pass through untouched, a NUL and a CR LF among them.
        EXPECT_EQ(uploadBody(dir, "chart.png", "PNG\x00\xff\r\n"s, purpose), expected) << raw;
    }
}

TEST(FileCreateMultipart, LaysOutEdgeCaseFilesByteForByte) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        const char* contents;
        const char* expected;
    };
    // An empty file still gets its part: the headers, a blank line, no bytes and the closing CR
    // LF. For the nested path only the last component goes into the filename.
    const Case cases[] = {
        {"empty.png", "",
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=\"empty.png\"\r\n"
         "Content-Type: image/png\r\n"
         "\r\n"
         "\r\n"
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"purpose\"\r\n"
         "\r\n"
         "assistants\r\n"
         "--BOUNDARY--\r\n"},
        {"README", "hello",
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=\"README\"\r\n"
         "Content-Type: application/octet-stream\r\n"
         "\r\n"
         "hello\r\n"
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"purpose\"\r\n"
         "\r\n"
         "assistants\r\n"
         "--BOUNDARY--\r\n"},
        {"nested/deeper/data.zzqunknown", "x",
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=\"data.zzqunknown\"\r\n"
         "Content-Type: application/octet-stream\r\n"
         "\r\n"
         "x\r\n"
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"purpose\"\r\n"
         "\r\n"
         "assistants\r\n"
         "--BOUNDARY--\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uploadBody(dir, c.name, c.contents, FilePurpose::assistants), c.expected)
            << c.name;
}

TEST(FileCreateMultipart, TakingTheBodyLaysItOutInTheFilesOwnBuffer) {
    const test::TempDir dir;
    // Contents are std::string and not char pointers, because one of them contains a NUL.
    struct Case {
        std::string name;
        std::string contents;
    };
    // The binary file holds a line that looks like the closing boundary, and it must come through
    // unchanged. In the last row 251 quotes and ".pdf" make a name of 255 bytes. A percent-encoded
    // byte takes three, so the quotes alone need 753 bytes in the header, which tests how much
    // room the read sets aside.
    const Case cases[] = {
        {"empty.png", ""},
        {"binary.bin", "PNG\x00\xff\r\n--BOUNDARY--\r\n"s},
        {"quoted \"name\" \xc3\xa9t\xc3\xa9.txt", std::string(3000, 'x')},
        // The longest name a file can have, every byte of it percent-encoded.
        {std::string(251, '"') + ".pdf", "%PDF-1.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Not const, because taking the body moves the bytes out of the upload.
        FileCreate create(fileUrlFromPath(dir.write(c.name, c.contents)), FilePurpose::assistants);
        // This copy has to be made first: after the take below, the upload has no data left to lay
        // out.
        const Bytes expected = create.multipartEntries("BOUNDARY");
        // The address is noted before the take, so that it can be compared with the address of the
        // finished body.
        const auto* bytes = create.data().data();
        const Bytes body = create.takeMultipartBody("BOUNDARY");
        EXPECT_EQ(toString(body), toString(expected));
        // The read left room for the headers: no second buffer was made.
        EXPECT_EQ(body.data(), bytes);
        EXPECT_TRUE(create.data().empty());
        // A second request from the same upload would send no file.
        EXPECT_THROW(create.takeMultipartBody("BOUNDARY"), std::logic_error);
    }
}

TEST(FileCreateMultipart, ListsTheFilePartThenThePurposePart) {
    const test::TempDir dir;
    // A small registry of its own keeps the expected type independent of the machine the test runs
    // on.
    const MimeTypes registry(dir.write("mime.types", "text/plain txt\n"));
    const FileCreate create(fileUrlFromPath(dir.write("a/notes.txt", "abc")),
                            FilePurpose::fineTuneResults);
    // The order of the entries matters to the comparison. The file entry carries the bare name
    // notes.txt without its directory, and the purpose goes in as its raw text.
    const std::vector<MultipartFormDataEntry> expected = {
        MultipartFormDataEntry::file("file", "notes.txt", toBytes("abc"), "text/plain"),
        MultipartFormDataEntry::string("purpose", std::string("fine-tune-results")),
    };
    EXPECT_EQ(create.entries(registry), expected);
}

TEST(FileCreateJson, EncodesUrlPurposeAndBase64Data) {
    const test::TempDir dir;
    // The explicit length of 3 is needed because the first byte is NUL, and a view built from the
    // bare literal would be empty.
    const auto path = dir.write("a.bin", std::string_view("\x00\x01\xfe", 3));
    const std::string url = fileUrlFromPath(path);
    const FileCreate create(url, FilePurpose::assistantsOutput);
    // The bytes 00 01 FE split into the six-bit groups 0, 0, 7 and 62, which are A, A, H and + in
    // Base64. The last group shows that the standard alphabet is used, since the URL-safe one
    // would write a hyphen there.
    EXPECT_TRUE(encodesTo(
        create, R"({"url":")" + url + R"(","purpose":"assistants_output","data":"AAH+"})"));

    const auto back = decodeJSON<FileCreate>(encodeJSON(create));
    EXPECT_EQ(back.url(), url);
    EXPECT_EQ(back.purpose(), FilePurpose::assistantsOutput);
    EXPECT_EQ(back.data(), create.data());
}

TEST(FileCreateJson, FailsOnBadMembers) {
    // Text of the right type with an unusable value, such as a capitalised purpose or broken
    // Base64, is corrupted data. An array in place of the text is a type mismatch. The data key is
    // required even though its text may be empty.
    const DecodingFailureCase cases[] = {
        {R"({"purpose":"assistants","data":""})", Kind::keyNotFound, {}},
        {R"({"url":"file:///a","purpose":"Assistants","data":""})",
         Kind::dataCorrupted,
         {"purpose"}},
        {R"({"url":"file:///a","purpose":"assistants"})", Kind::keyNotFound, {}},
        {R"({"url":"file:///a","purpose":"assistants","data":"not base64!"})",
         Kind::dataCorrupted,
         {"data"}},
        {R"({"url":"file:///a","purpose":"assistants","data":[1]})", Kind::typeMismatch, {"data"}},
    };
    test::expectDecodingFailures<FileCreate>(cases);
}

TEST(FileQuery, WritesAnEmptyObjectAndReadsAnyValue) {
    // The query has no fields, so it writes an empty object. Reading looks at nothing in the
    // value, which is why even null, a number or a list is accepted.
    EXPECT_TRUE(encodesTo(FileQuery{}, "{}"));
    for (const char* json : {"{}", "null", "5", "[1,2]", R"({"a":{"b":null}})", R"("text")"})
        EXPECT_NO_THROW(decodeJSON<FileQuery>(json)) << json;
}

// The two literals join into one object without a gap. A test below also puts it in brackets to
// make a list of one.
constexpr std::string_view fileResultJson =
    R"({"id":"file-1","object":"file","bytes":120000,"created_at":1677610602,)"
    R"("filename":"salesOverview.pdf","purpose":"assistants"})";

TEST(FileResult, DecodesAndEncodesItsSixFields) {
    const auto result = decodeJSON<FileResult>(fileResultJson);
    EXPECT_EQ(result.id, "file-1");
    EXPECT_EQ(result.object, "file");
    EXPECT_EQ(result.bytes, 120000);
    EXPECT_EQ(result.createdAt, 1677610602);
    EXPECT_EQ(result.filename, "salesOverview.pdf");
    EXPECT_EQ(result.purpose, "assistants");
    // The keys come out in the order of the input and both numbers stay whole, so the same text
    // serves as input and as expected output.
    EXPECT_TRUE(encodesTo(result, fileResultJson));

    // The purpose stays plain text: one this client has no case for still reads.
    const auto other = decodeJSON<FileResult>(
        R"({"id":"f","object":"file","bytes":0,"created_at":0,"filename":"x",)"
        R"("purpose":"vision","status":"processed"})");
    EXPECT_EQ(other.purpose, "vision");

    const auto list = decodeJSON<std::vector<FileResult>>("[" + std::string(fileResultJson) + "]");
    // The next line reads list[0], so a wrong size has to end the test here.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].filename, "salesOverview.pdf");
}

TEST(FileResult, FailsOnMissingOrMistypedFields) {
    // The kinds separate similar faults: "12" is text where a number belongs, a type mismatch,
    // while 1.25 is a number that is not whole, corrupted data. A null created_at is reported at
    // its key, but the missing filename at the object, with an empty path. The last row passes a
    // list where one object is expected, so decoding fails before any key is read.
    const DecodingFailureCase cases[] = {
        {R"({"id":"f","object":"file","bytes":1,"created_at":1,"purpose":"p"})",
         Kind::keyNotFound,
         {}},
        {R"({"id":"f","object":"file","bytes":"12","created_at":1,"filename":"x","purpose":"p"})",
         Kind::typeMismatch,
         {"bytes"}},
        {R"({"id":"f","object":"file","bytes":1.25,"created_at":1,"filename":"x","purpose":"p"})",
         Kind::dataCorrupted,
         {"bytes"}},
        {R"({"id":"f","object":"file","bytes":1,"created_at":null,"filename":"x","purpose":"p"})",
         Kind::valueNotFound,
         {"created_at"}},
        {R"({"id":"f","object":"file","bytes":1,"created_at":1,"filename":"x","purpose":2})",
         Kind::typeMismatch,
         {"purpose"}},
        {R"([{"id":"f"}])", Kind::typeMismatch, {}},
    };
    test::expectDecodingFailures<FileResult>(cases);
}

}  // namespace
}  // namespace morlane
