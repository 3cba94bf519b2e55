/*
 * Downloads files that an assistant made from the loopback server into a Downloads folder and
 * checks what is left on disk: the whole file under a stamped name, or an error and no trace. A
 * helper starts a download through the view model and runs the main thread until the completion
 * comes. A table covers good and bad answers, names and folders; later tests cover a repeated
 * download, a missing client and a transfer stopped halfway. The view model has to be started
 * before a download, and the server's route set before the request goes out.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ai-client/HTTPStatusError.h"
#include "ai-records/APIErrorResponse.h"
#include "engine/AssistantService.h"
#include "engine/ChatFileTransfers.h"
#include "engine/DownloadFileName.h"
#include "engine/DownloadedFile.h"
#include "platform/TransportError.h"
#include "tests/engine/FileTransferFixture.h"
#include "tests/support/UnwritableFolder.h"

namespace morlane {
namespace {

using test::LoopbackServer;
using Path = std::filesystem::path;

// Holds zero, both line-end bytes and bytes that are not valid UTF-8, so text handling on the way
// would show in the saved content.
std::string everyByte() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

ChatMessageFile producedFile(std::string id, std::optional<std::string> name,
                             std::optional<std::string> url = {}) {
    return ChatMessageFile::make(std::move(id), "msg_1", ChatFileType::file, std::move(url),
                                 std::move(name), ChatFileMode::download);
}

LoopbackServer::Reply content(std::string bytes) {
    auto reply = LoopbackServer::Reply::json(std::move(bytes));
    reply.contentType = "application/octet-stream";
    return reply;
}

class FileDownloadTest : public test::FileTransferFixture {
protected:
    // Downloads and runs the main thread until the completion has come,
    // checking that it came there.
    Result<Path> fetch(const ChatMessageFile& file) {
        std::optional<Result<Path>> outcome;
        auto task = model->files()->downloadFile(file, [&](Result<Path> result) {
            EXPECT_TRUE(scheduler.isMainThread());
            EXPECT_FALSE(outcome.has_value()) << "one completion";
            outcome = std::move(result);
        });
        // A download that gives no answer fails here after the bounded wait, and the fallback
        // below then hands the caller a failure instead of an empty optional.
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Result<Path>::failure(std::runtime_error("no answer")));
    }
};

// The stamp of a name saved between `before` and `after`, read back from it.
bool stampedBetween(const std::string& name, const std::string& rest, const std::string& before,
                    const std::string& after) {
    // The stamp has fixed-width fields from year down to second, so comparing two as text compares
    // the times. Its 19 characters must be followed by exactly the given rest: with _chart.png the
    // whole name has 29.
    static const std::regex stampAt("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)");
    std::smatch found;
    if (!std::regex_search(name, found, stampAt)) return false;
    const std::string stamp = found[1];
    return name == stamp + rest && before <= stamp && stamp <= after;
}

TEST_F(FileDownloadTest, EachCaseLeavesTheFileOrTheErrorAndNothingElse) {
    LoopbackServer::Reply dropped;
    dropped.contentType = "application/octet-stream";
    dropped.pieces = {everyByte()};
    dropped.closeAfterPieces = true;
    LoopbackServer::Reply notFoundPage;
    notFoundPage.status = 404;
    notFoundPage.contentType = "text/html";
    notFoundPage.pieces = {"<html>no such ", "file</html>"};
    std::string longName;
    for (int i = 0; i < 148; ++i) longName += "\xc3\xa9";  // 296 bytes
    // The four bytes of the ending bring the name to 300 bytes, more than the 255 checked for
    // below, so it has to be shortened and still keep .pdf.
    longName += ".pdf";
    const auto unwritable = test::unwritableFolder(temp);

    struct Case {
        const char* name;
        ChatMessageFile file;
        std::optional<LoopbackServer::Reply> reply;  // none: the server has no such file
        std::optional<Path> folder;                  // none: a fresh folder that does not exist yet
        // The saved name after its stamp ("" for the placeholder name), or the
        // start of the error's text.
        std::string savedAs;
        std::string error;
    };
    std::vector<Case> cases = {
        {"every byte value",
         producedFile("f1", "bytes.bin"),
         content(everyByte()),
         {},
         "_bytes.bin",
         ""},
        {"a name that climbs out",
         producedFile("f2", "../notes.txt"),
         content("notes"),
         {},
         "_notes.txt",
         ""},
        {"a name from the address",
         producedFile("f3", {}, "sandbox:/mnt/data/chart.png"),
         content("png"),
         {},
         "_chart.png",
         ""},
        {"no name and no address", producedFile("f4", {}), content("x"), {}, "", ""},
        {"a 300-byte name", producedFile("f5", longName), content("pdf"), {}, "long", ""},
        {"the service has no such file", producedFile("f6", "gone.txt"), {}, {}, "", "error: api"},
        {"a 404 with a page",
         producedFile("f10", "page.txt"),
         notFoundPage,
         {},
         "",
         "error: status"},
        {"the connection drops mid-body",
         producedFile("f7", "cut.bin"),
         dropped,
         {},
         "",
         "error: transport"},
        {"Downloads below a file", producedFile("f8", "x.txt"), content("x"),
         temp.write("blocker", "x") / "Downloads", "",
         "The Downloads folder cannot be used: " + (temp / "blocker" / "Downloads").string()},
    };
    if (unwritable)
        cases.push_back({"Downloads takes no file", producedFile("f9", "x.txt"), content("x"),
                         *unwritable, "", "The file could not be saved: " + unwritable->string()});
    startWatched();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The default folder carries the case number, so files saved by an earlier case cannot
        // upset the listing checks.
        const Path folder = c.folder.value_or(temp / ("Downloads-" + std::to_string(i)));
        // Replaces the fixture's setting for this round alone. The view model is already running,
        // so the folder must be looked up at each download.
        test::ScopedEnv downloadsHere("XDG_DOWNLOAD_DIR", folder.string());
        // A folder that does not exist lists as empty, so the later comparison also holds when a
        // failed download has created the folder.
        const auto before = test::fileNamesIn(folder);
        if (c.reply) server.route("GET", "/v1/files/" + c.file.id + "/content", *c.reply);

        // Taken on both sides of the download. The stamp counts whole seconds, so it may equal
        // either end.
        const std::string earliest = downloadStamp(std::chrono::system_clock::now());
        const Result<Path> result = fetch(c.file);
        const std::string latest = downloadStamp(std::chrono::system_clock::now());

        if (!c.error.empty()) {
            ASSERT_FALSE(result.isSuccess());
            // The first type that fits names the error; an error of none of these types is
            // compared by its text. The expected string is a prefix, so more detail may follow it.
            const std::string got = result.errorAs<APIErrorResponse>()  ? "error: api"
                                    : result.errorAs<HTTPStatusError>() ? "error: status"
                                    : result.errorAs<TransportError>()
                                        ? "error: transport"
                                        : localizedDescription(result.error());
            EXPECT_TRUE(got.starts_with(c.error)) << got;
            EXPECT_EQ(test::fileNamesIn(folder), before) << "nothing is left behind";
            continue;
        }
        ASSERT_TRUE(result.isSuccess()) << localizedDescription(result.error());
        const Path saved = result.value();
        EXPECT_EQ(saved.parent_path(), folder);
        EXPECT_EQ(test::fileNamesIn(folder), (std::set<std::string>{saved.filename().string()}))
            << "the file and nothing else";
        EXPECT_EQ(test::fileContents(saved), c.reply->body);
        const std::string name = saved.filename().string();
        if (c.savedAs == "long") {
            EXPECT_LE(name.size(), 255u);
            EXPECT_TRUE(name.ends_with(".pdf")) << name;
        } else if (c.savedAs.empty()) {
            EXPECT_TRUE(name.starts_with("download_file_")) << name;
            // The placeholder's fixed part is 14 characters long, so what follows must be the
            // stamp and nothing more.
            EXPECT_TRUE(stampedBetween(name.substr(14), "", earliest, latest)) << name;
        } else {
            EXPECT_TRUE(stampedBetween(name, c.savedAs, earliest, latest)) << name;
        }
    }
}

TEST_F(FileDownloadTest, TheSameFileDownloadedTwiceIsKeptTwice) {
    server.route("GET", "/v1/files/f1/content", content("first"));
    startWatched();
    const auto first = fetch(producedFile("f1", "chart.png"));
    // Replaces the first route, so the contents tell the two saved files apart.
    server.route("GET", "/v1/files/f1/content", content("second"));
    const auto second = fetch(producedFile("f1", "chart.png"));

    ASSERT_TRUE(first.isSuccess() && second.isSuccess());
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(test::fileContents(first.value()), "first");
    EXPECT_EQ(test::fileContents(second.value()), "second");
    // Within one second the names differ by their number alone.
    const std::string a = first.value().stem().string();
    const std::string b = second.value().stem().string();
    // The stem drops .png, so the number must stand before the ending: 19 stamp characters and
    // _chart make 25, and the second stem has 29. If the clock passed a second between the
    // downloads, the stamps already differ and no number is looked for.
    if (a.substr(0, 19) == b.substr(0, 19)) {
        EXPECT_EQ(b, a + " (1)");
    }
}

TEST_F(FileDownloadTest, WithoutAClientItFailsAtOnceAndSendsNothing) {
    startWatched();
    breakTheClient();
    const auto result = fetch(producedFile("f1", "a.txt"));
    EXPECT_TRUE(result.errorAs<NoClientError>());
    EXPECT_TRUE(watch->sent().empty());
    EXPECT_FALSE(std::filesystem::exists(downloads));
}

// The reply holds back its end after a first part; the first part is on the
// disk, in a hidden file, before then.
class PartlyDownloaded : public FileDownloadTest {
protected:
    // The stall keeps the transfer open while the test acts, so stopping it does not race with its
    // normal end.
    void SetUp() override {
        LoopbackServer::Reply stalled = content("");
        stalled.pieces = {"the first part"};
        stalled.stallAfterPieces = true;
        server.route("GET", "/v1/files/f1/content", stalled);
        startWatched();
    }

    // The hidden file holding what came so far, once it holds `bytes`.
    [[nodiscard]] bool partOnDisk(const std::string& bytes) {
        // Bytes arrive on the transport's thread; the watched session posts to the main thread
        // after each delivery, so this condition gets looked at again. The dot and the single
        // entry show that nothing stands under the final name yet.
        return runUntil([&] {
            const auto names = test::fileNamesIn(downloads);
            return names.size() == 1 && names.begin()->starts_with(".") &&
                   test::fileContents(downloads / *names.begin()) == bytes;
        });
    }

    std::optional<Result<Path>> outcome;
};

TEST_F(PartlyDownloaded, CancellingMidBodyStopsTheTransferAndLeavesNothing) {
    auto task = model->files()->downloadFile(
        producedFile("f1", "big.bin"), [&](Result<Path> result) { outcome = std::move(result); });
    ASSERT_TRUE(partOnDisk("the first part")) << "written as it arrives";

    task.cancel();
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    const auto error = outcome->errorAs<TransportError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportError::Kind::cancelled);
    EXPECT_TRUE(server.waitForDisconnect());
    EXPECT_TRUE(test::fileNamesIn(downloads).empty());
}

TEST_F(PartlyDownloaded, AViewModelShutDownMidBodyLeavesNothing) {
    auto task = model->files()->downloadFile(
        producedFile("f1", "big.bin"), [&](Result<Path> result) { outcome = std::move(result); });
    ASSERT_TRUE(partOnDisk("the first part"));

    model->shutDown();
    // The watched session notes an end after the wrapped completion has returned, so cleaning up
    // done there is over by now. This wait does not run the main thread, so the removal cannot
    // depend on work posted to it.
    ASSERT_TRUE(watch->waitForEnds(1));
    EXPECT_TRUE(server.waitForDisconnect());
    EXPECT_TRUE(test::fileNamesIn(downloads).empty());
}

}  // namespace
}  // namespace morlane
