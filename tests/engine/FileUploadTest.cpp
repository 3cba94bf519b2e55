/*
 * Uploads local files through the view model to the loopback server and checks the chips, the
 * failures and the uploading flag. The server's record carries an id made from the digest of the
 * bytes it got, so a chip's id proves its file's content. One helper runs a list to its end, while
 * tests that need transfers in flight start the upload themselves and hold the answers with a gate
 * or a stalled reply. The watched session then tells what was really sent and how the transfers
 * ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "ai-records/APIErrorResponse.h"
#include "ai-records/File.h"
#include "engine/AssistantService.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatFileTransfers.h"
#include "platform/FileUrl.h"
#include "platform/TransportError.h"
#include "tests/ai-client/MultipartParser.h"
#include "tests/engine/FileTransferFixture.h"

namespace morlane {
namespace {

using test::LoopbackServer;
using Request = LoopbackServer::Request;

// Uploads share one path, so the handlers tell files apart by the file name in the form.
constexpr const char* filesPath = "/v1/files";

// The service's record of an uploaded file, named after its bytes' digest,
// so the id a chip gets tells which bytes arrived.
LoopbackServer::Reply fileRecord(const Request::Part& part) {
    nlohmann::json record = {{"id", "file-" + test::sha256Hex(part.content)},
                             {"object", "file"},
                             {"bytes", part.content.size()},
                             {"created_at", 1700000000},
                             {"filename", part.fileName},
                             {"purpose", "assistants"}};
    return LoopbackServer::Reply::json(record.dump());
}

// Serves as the gate's key: letGo must be given the same name, such as 3.txt, to free a request.
std::string fileNameOf(const Request& request) {
    return request.parts.at(0).fileName;
}
LoopbackServer::Reply fileReply(const Request& request) {
    return fileRecord(request.parts.at(0));
}

class FileUploadTest : public test::FileTransferFixture {
protected:
    // A local file with these bytes, as a file URL.
    std::string localFile(const std::string& name, std::string_view bytes) {
        return fileUrlFromPath(temp.write("local/" + name, bytes));
    }

    // Starts an upload and runs the main thread until it has answered.
    UploadedFiles upload(const std::vector<std::string>& urls) {
        std::optional<UploadedFiles> result;
        auto task = model->files()->uploadFiles(urls, [&](UploadedFiles files) { result = files; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(UploadedFiles{});
    }

    static std::vector<std::string> urlsOf(const UploadedFiles& result) {
        std::vector<std::string> urls;
        for (const auto& file : result.files) urls.push_back(file->url.value_or(""));
        return urls;
    }
};

TEST_F(FileUploadTest, EveryFileArrivesByteForByteWithItsNameAndPurpose) {
    // 40 rounds of 256 make 10240 bytes holding every byte value, zero and both line-end bytes
    // included, so a body treated as text would come out wrong.
    std::string binary;
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    // Names and contents that strain the form: no bytes at all, quotes that could end the file
    // name early, a blank, and letters outside ASCII that must survive the way through the URL.
    const std::map<std::string, std::string> files = {
        {"binary.bin", binary},
        {"empty.txt", ""},
        {"say \"hi\".txt", "quoted"},
        {"with space.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"},
        {"r\xc3\xa9sum\xc3\xa9 \xc3\xbc.png", "\x89PNG\r\n\x1a\n"},
    };
    std::vector<std::string> urls;
    for (const auto& [name, bytes] : files) urls.push_back(localFile(name, bytes));
    server.route("POST", filesPath,
                 [](const Request& request) { return fileRecord(request.parts.at(0)); });
    startWatched();

    const UploadedFiles result = upload(urls);

    EXPECT_TRUE(result.failures.empty());
    EXPECT_FALSE(result.cancelled);
    ASSERT_EQ(result.files.size(), files.size());
    for (const auto& chip : result.files) {
        // Chips come in the order the uploads finish, so each is matched by name instead of
        // position.
        const std::string name = lastPathComponent(chip->url.value_or(""));
        SCOPED_TRACE(name);
        ASSERT_EQ(files.count(name), 1u);
        EXPECT_EQ(chip->id, "file-" + test::sha256Hex(files.at(name))) << "the bytes that arrived";
        EXPECT_EQ(chip->name, name);
        EXPECT_EQ(chip->type, ChatFileType::file);
        EXPECT_EQ(chip->mode, ChatFileMode::remove);
        EXPECT_EQ(chip->messageId, "");
        EXPECT_FALSE(chip->thumbnailImage);
    }
    for (const auto& request : server.requests()) {
        // The file part has to come first, since the server's handlers read the name and the bytes
        // from part 0.
        ASSERT_EQ(request.parts.size(), 2u);
        EXPECT_EQ(request.parts[0].name, "file");
        EXPECT_EQ(request.parts[1].name, "purpose");
        EXPECT_EQ(request.parts[1].content, "assistants");
    }

    // The binary body once more, through a parser that is not the server's.
    const auto sent = watch->sent();
    // Requests that run side by side have no fixed order, so the one wanted is found by the file
    // name in its form.
    const auto binaryRequest = std::ranges::find_if(sent, [&](const URLRequest& r) {
        return toString(*r.body).find("filename=\"binary.bin\"") != std::string::npos;
    });
    ASSERT_NE(binaryRequest, sent.end());
    const Json parsed = test::parseMultipartIndependently(*binaryRequest);
    EXPECT_EQ(parsed["defects"], Json::array());
    ASSERT_EQ(parsed["parts"].size(), 2u);
    EXPECT_EQ(parsed["parts"][0]["filename"], "binary.bin");
    EXPECT_EQ(parsed["parts"][0]["payloadHex"], test::hexOf(binary));
    EXPECT_EQ(parsed["parts"][1]["payloadHex"], test::hexOf("assistants"));
}

TEST_F(FileUploadTest, FiveRunAtOnceUntilTheListEndsAndResultsComeInFinishingOrder) {
    test::RequestGate gate(wake(), fileNameOf, fileReply);
    server.route("POST", filesPath, gate.handler());
    std::vector<std::string> urls;
    for (int i = 0; i < 7; ++i)
        urls.push_back(localFile(std::to_string(i) + ".txt", "file " + std::to_string(i)));
    startWatched();
    std::optional<UploadedFiles> result;
    auto task = model->files()->uploadFiles(urls, [&](UploadedFiles files) { result = files; });

    // Five of the seven arrive while nothing is let go. The count alone does not show that a sixth
    // would not follow; the peak checked at the end does.
    ASSERT_TRUE(runUntil([&] { return gate.arrived() == 5; }));
    // Each answer in turn; the next file starts only once one has ended.
    const std::vector<std::string> finishing = {"3", "0", "6", "1", "5", "2", "4"};
    for (std::size_t i = 0; i < finishing.size(); ++i) {
        gate.letGo(finishing[i] + ".txt");
        // Waiting for this end before the next letGo fixes the finishing order that the result is
        // compared with.
        ASSERT_TRUE(watch->waitForEnds(i + 1));
        // The count runs from the start of the test: 6 after the first answer, 7 after the second,
        // and then it stays at 7 because the list is used up. So 6.txt has arrived by the time it
        // is let go third.
        ASSERT_TRUE(runUntil([&] { return gate.arrived() == std::min<std::size_t>(7, 6 + i); }));
    }
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));

    // The gate lowers its count before it answers, so a file started after an answer is not
    // counted together with the one it replaces; a peak of 6 would be a real overlap.
    EXPECT_EQ(gate.peak(), 5);
    std::vector<std::string> expected;
    for (const auto& name : finishing) expected.push_back(urls[std::stoul(name)]);
    EXPECT_EQ(urlsOf(*result), expected);
    EXPECT_FALSE(model->files()->isUploadingFiles().value());
}

TEST_F(FileUploadTest, AFileThatFailsLeavesTheOthersAndIsNamedWithItsReason) {
    server.route("POST", filesPath, [](const Request& request) {
        if (request.parts.at(0).fileName == "refused.txt")
            return LoopbackServer::Reply::json(
                R"({"error":{"message":"Invalid file format","type":"invalid_request_error"}})",
                400);
        return fileRecord(request.parts.at(0));
    });
    std::vector<std::string> urls;
    for (int i = 0; i < 5; ++i) urls.push_back(localFile(std::to_string(i) + ".txt", "fine"));
    const std::string refused = localFile("refused.txt", "bad");
    const std::string missing = fileUrlFromPath(temp / "local" / "missing.txt");
    // With the next insertion the list becomes 0, 1, refused, 2, missing, 3, 4: both bad files
    // have good ones after them, which must still go up.
    urls.insert(urls.begin() + 2, refused);
    urls.insert(urls.begin() + 4, missing);
    startWatched();

    const UploadedFiles result = upload(urls);

    EXPECT_EQ(result.files.size(), 5u);
    ASSERT_EQ(result.failures.size(), 2u);
    std::map<std::string, std::exception_ptr> failed;
    for (const auto& failure : result.failures) failed[failure.url] = failure.error;
    ASSERT_EQ(failed.count(refused), 1u);
    ASSERT_EQ(failed.count(missing), 1u);
    EXPECT_TRUE(test::errorAs<APIErrorResponse>(failed[refused]));
    EXPECT_TRUE(test::errorAs<FileCreateError>(failed[missing]));
    const std::string message = result.failureMessage();
    EXPECT_NE(message.find("Upload failed"), std::string::npos) << message;
    EXPECT_NE(message.find("refused.txt (Invalid file format)"), std::string::npos) << message;
    EXPECT_NE(message.find("missing.txt"), std::string::npos) << message;
    EXPECT_EQ(watch->sent().size(), 6u) << "a file that cannot be read is never sent";
}

TEST_F(FileUploadTest, CancellingStopsTheTransfersAndStartsNoMore) {
    LoopbackServer::Reply stalled = LoopbackServer::Reply::json("");
    stalled.stallAfterPieces = true;
    server.route("POST", filesPath, [stalled, wake = wake()](const Request&) {
        // The main thread does not hear of a request reaching the server, so the handler wakes it
        // to look at the count again.
        wake();
        return stalled;
    });
    std::vector<std::string> urls;
    for (int i = 0; i < 7; ++i) urls.push_back(localFile(std::to_string(i) + ".txt", "slow"));
    startWatched();
    std::optional<UploadedFiles> result;
    auto task = model->files()->uploadFiles(urls, [&](UploadedFiles files) { result = files; });
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 5; }));
    EXPECT_TRUE(model->files()->isUploadingFiles().value());

    // Five files are in flight and two wait; the places the five give up must not be filled by the
    // two.
    task.cancel();
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));

    EXPECT_TRUE(result->cancelled);
    EXPECT_TRUE(result->files.empty());
    EXPECT_TRUE(result->failures.empty()) << "a stopped transfer is no failure";
    EXPECT_FALSE(model->files()->isUploadingFiles().value());
    // The result may come before the transport has ended its transfers, so their ends are waited
    // for separately.
    ASSERT_TRUE(watch->waitForEnds(5));
    for (const auto& end : watch->ends()) {
        const auto error = test::errorAs<TransportError>(end);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), TransportError::Kind::cancelled);
    }
    EXPECT_TRUE(server.waitForDisconnect()) << "the server sees the connections close";
    EXPECT_EQ(watch->sent().size(), 5u) << "the files still waiting never start";
}

TEST_F(FileUploadTest, WithoutAClientEveryFileFailsAndNothingIsSent) {
    startWatched();
    breakTheClient();
    // The test runs no main-thread work in between, so the changed setting must have taken the
    // client away at once.
    ASSERT_EQ(model->backEnd()->openAIClient(), nullptr);

    const UploadedFiles result = upload({localFile("a.txt", "a"), localFile("b.txt", "b")});

    EXPECT_TRUE(result.files.empty());
    ASSERT_EQ(result.failures.size(), 2u);
    for (const auto& failure : result.failures)
        EXPECT_TRUE(test::errorAs<NoClientError>(failure.error));
    EXPECT_TRUE(watch->sent().empty());
}

TEST_F(FileUploadTest, TheFlagStaysUpWhileAnyUploadRunsAndEmptyListsSendNothing) {
    test::RequestGate gate(wake(), fileNameOf, fileReply);
    server.route("POST", filesPath, gate.handler());
    startWatched();
    std::vector<bool> flags;
    auto watchFlag =
        model->files()->isUploadingFiles().subscribe([&](bool up) { flags.push_back(up); });

    const UploadedFiles none = upload({});
    EXPECT_TRUE(none.files.empty() && none.failures.empty());
    // An empty list still answers, and still raises and lowers the flag. The leading false is the
    // value at the time of subscribing.
    EXPECT_EQ(flags, (std::vector<bool>{false, true, false}));

    flags.clear();
    std::optional<UploadedFiles> first, second;
    auto a =
        model->files()->uploadFiles({localFile("a.txt", "a")}, [&](UploadedFiles f) { first = f; });
    auto b = model->files()->uploadFiles({localFile("b.txt", "b")},
                                         [&](UploadedFiles f) { second = f; });
    ASSERT_TRUE(runUntil([&] { return gate.arrived() == 2; }));
    gate.letGo("a.txt");
    ASSERT_TRUE(runUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(model->files()->isUploadingFiles().value()) << "the second upload still runs";
    gate.letGo("b.txt");
    ASSERT_TRUE(runUntil([&] { return second.has_value(); }));
    // One pair for two overlapping uploads: the second start and the first end pass without a
    // change, because the flag follows whether any upload still runs.
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(watch->sent().size(), 2u);
}

}  // namespace
}  // namespace morlane
