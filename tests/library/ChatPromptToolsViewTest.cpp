/*
 * Checks the tools panel of the assistant editor: its two switches, its row of file chips and the
 * upload that adds to them. Tests load a state with reload(), act on the panel and read back
 * tools() and chips(). Uploads go to a loopback server whose route decides per request whether a
 * file is accepted, so they finish asynchronously and have to be pumped for. Removals come back
 * through onDeleteItem into the fixture's list.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <atomic>

#include "conversation/ChatFileBar.h"
#include "engine/ChatFileTransfers.h"
#include "library/ChatPromptToolsView.h"
#include "tests/library/LibraryFixture.h"

namespace morlane::test {
namespace {

// The owner is fixed to asst_1, which a chip made from this file later reports as its messageId.
std::shared_ptr<ChatAssistantFile> storedFile(const std::string& id) {
    return std::make_shared<ChatAssistantFile>(
        ChatAssistantFile::make(id, "asst_1", ChatFileType::file, "file:///tmp/" + id + ".pdf",
                                std::nullopt, ChatFileMode::remove, std::nullopt, false));
}

class ChatPromptToolsViewTest : public LibraryFixture {
protected:
    void SetUp() override {
        view = std::make_unique<ChatPromptToolsView>(services());
        view->onDeleteItem = [this](const std::shared_ptr<ChatMessageFile>& f) {
            removed.push_back(f->id);
        };
        view->resize(440, 90);
        view->show();
        settle();
    }
    void TearDown() override {
        view.reset();
        settle();
    }
    std::vector<std::string> chipIds() {
        std::vector<std::string> ids;
        for (const auto& chip : view->chips()) ids.push_back(chip->id);
        return ids;
    }

    std::unique_ptr<ChatPromptToolsView> view;
    std::vector<std::string> removed;
};

TEST_F(ChatPromptToolsViewTest, TheSwitchesShowAndSaveTheirTwoTools) {
    ChatFunctionDeclaration function;
    function.name = "lookup";
    struct Case {
        const char* name;
        std::vector<AssistantTool> tools;
        bool codeInter;
        bool retrieval;
    };
    // The order matters: both switches are on before the function case, so that case also shows
    // that reload() turns them off again and does not merely leave them unset.
    const Case cases[] = {
        {"both", {AssistantTool::retrieval(), AssistantTool::codeInterpreter()}, true, true},
        {"a function", {AssistantTool::function(function)}, false, false},
        {"retrieval", {AssistantTool::retrieval()}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->reload(c.tools, {storedFile("file-1")});
        EXPECT_EQ(view->codeInter()->isChecked(), c.codeInter);
        EXPECT_EQ(view->retrieval()->isChecked(), c.retrieval);
        EXPECT_EQ(chipIds(), (std::vector<std::string>{"file-1"}));
        EXPECT_EQ(view->chips()[0]->messageId, "asst_1");
    }
    view->codeInter()->setChecked(true);
    view->retrieval()->setChecked(true);
    // The result has a fixed order, code interpreter before retrieval, whatever order the tools
    // were loaded in; the first case above passes them the other way round.
    const auto tools = view->tools();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_TRUE(tools[0].isCodeInterpreter());
    EXPECT_TRUE(tools[1].isRetrieval());
    // Loading nothing must clear what the user switched on by hand as well as the chips of the
    // previous state.
    view->reload({}, {});
    EXPECT_TRUE(view->tools().empty());
    EXPECT_TRUE(view->chips().empty());
}

// One of two files is refused by the service: the other becomes a chip,
// the toast names the failure.
TEST_F(ChatPromptToolsViewTest, AnUploadWithOneFailedFileKeepsTheOtherAndSaysWhichFailed) {
    // The handler shares ownership of the counter, so it stays valid even if the route outlives
    // the test body. It is atomic so that the count also holds when requests are handled on other
    // threads.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/v1/files", [served](const LoopbackServer::Request& request) {
        ++*served;
        // Decides by the file name inside the multipart body, because both uploads use the same
        // path and may arrive in either order.
        const bool bad = std::ranges::any_of(
            request.parts, [](const auto& part) { return part.fileName == "bad.txt"; });
        if (bad)
            return LoopbackServer::Reply::json(
                R"({"error":{"message":"File type not supported","type":"invalid_request_error"}})",
                400);
        return LoopbackServer::Reply::json(
            R"({"id":"file-good","object":"file","bytes":4,"created_at":1,"filename":"good.txt","purpose":"assistants"})");
    });
    const auto good = writeFile("good.txt", "good");
    const auto bad = writeFile("bad.txt", "bad!");
    view->reload({}, {storedFile("file-1")});

    view->uploadChosen({QUrl::fromLocalFile(QString::fromStdString(good.string())),
                        QUrl::fromLocalFile(QString::fromStdString(bad.string()))});
    // The wait ends as soon as the accepted file has its chip; settle() then gives the refused
    // one's outcome time to reach the toast.
    ASSERT_TRUE(pumpUntil([&] { return view->chips().size() == 2; }));
    settle();

    EXPECT_EQ(chipIds(), (std::vector<std::string>{"file-1", "file-good"}));
    EXPECT_EQ(view->chips()[1]->messageId, "") << "a chip of this sheet is not stored yet";
    // Looks for the service's message inside the title, so other words, such as the file's name,
    // may stand around it.
    EXPECT_NE(toast.configuration().title.find("File type not supported"), std::string::npos)
        << toast.configuration().title;
    // Two requests mean the refusal of one file did not keep the other from being sent, and the
    // flag below must drop although one of them failed.
    EXPECT_EQ(served->load(), 2);
    EXPECT_FALSE(model->files()->isUploadingFiles().value());
}

TEST_F(ChatPromptToolsViewTest, CancellingThePanelAddsNothing) {
    view->reload({}, {storedFile("file-1")});
    // An empty list stands for a cancelled panel. It must neither touch the existing chips nor
    // reach the server.
    view->uploadChosen({});
    settle();
    EXPECT_EQ(chipIds(), (std::vector<std::string>{"file-1"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ChatPromptToolsViewTest, ARemovedChipLeavesTheBarAndIsReported) {
    view->reload({}, {storedFile("file-1"), storedFile("file-2")});
    // There is no settle() before the checks, so the chip has to leave and the callback has to run
    // within removeItem() itself.
    view->fileBar()->removeItem(view->chips()[0]);
    EXPECT_EQ(chipIds(), (std::vector<std::string>{"file-2"}));
    EXPECT_EQ(removed, (std::vector<std::string>{"file-1"}));
}

}  // namespace
}  // namespace morlane::test
