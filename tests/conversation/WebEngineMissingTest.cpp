// This program does not link the web-engine library and finds none beside
// itself: what the desktop program does when the library is missing.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "conversation/markdown/PlainMarkdownView.h"
#include "conversation/markdown/WebEngineLibrary.h"
#include "conversation/markdown/WebViewPool.h"
#include "platform/qt/QtScheduler.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/DesktopTools.h"

namespace morlane::test {
namespace {

// A shared library that is certainly there and is not ours.
std::string someOtherLibrary() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&qVersion), &info);
    return info.dli_fname ? info.dli_fname : "";
}

struct LoadCase {
    const char* name;
    std::vector<std::string> files;  // "<missing>", "<text>", "<other>"
    std::vector<std::string> expected;
};

void PrintTo(const LoadCase& loadCase, std::ostream* out) {
    *out << loadCase.name;
}

class WebEngineLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(WebEngineLoadTest, FailsWithoutACrashNamingEveryPlaceTried) {
    TempDir folder;
    std::vector<std::string> paths;
    for (const auto& kind : GetParam().files) {
        if (kind == "<missing>") {
            paths.push_back((folder / "absent" / kWebEngineLibraryName).string());
        } else if (kind == "<text>") {
            paths.push_back(folder.write(kWebEngineLibraryName, "not a library").string());
        } else {
            paths.push_back(someOtherLibrary());
        }
    }
    const WebEngineLoad load = loadWebEngine(paths);
    EXPECT_EQ(load.maker, nullptr);
    for (const auto& part : GetParam().expected)
        EXPECT_NE(load.failure.find(part), std::string::npos) << load.failure;
    for (const auto& path : paths)
        EXPECT_NE(load.failure.find(path), std::string::npos) << load.failure;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebEngineLoadTest,
    ::testing::Values(LoadCase{"Missing", {"<missing>"}, {"not found"}},
                      LoadCase{"NotALibrary", {"<text>"}, {}},
                      LoadCase{"NotOurs", {"<other>"}, {"no morlane_make_markdown_view_maker"}},
                      LoadCase{"MissingThenNotOurs",
                               {"<missing>", "<other>"},
                               {"not found", "; ", "no morlane_make_markdown_view_maker"}}),
    [](const auto& info) { return std::string(info.param.name); });

std::optional<double> render(MarkdownView& view, const std::string& text) {
    std::optional<double> height;
    view.setContent(text, [&](double h) { height = h; });
    if (!test::runEventsUntil([&] { return height.has_value(); })) return std::nullopt;
    return height;
}

// Replies still show, as plain text, and the missing library is reported
// once rather than with every reply.
TEST(WebViewPoolWithoutEngine, RepliesShowAsPlainTextAndTheFailureIsReportedOnce) {
    QtScheduler scheduler;
    WebViewPool pool(scheduler);
    // Not root here, whoever runs the test: the missing library is the cause.
    pool.setEngineUser({1000});
    std::vector<std::string> reports;
    std::vector<std::string> messages;
    pool.setOnEngineFailure([&](const std::string& message, const std::string& failure) {
        messages.push_back(message);
        reports.push_back(failure);
    });
    QWidget window;
    window.resize(300, 400);
    std::unique_ptr<MarkdownView> first(pool.dequeueWebView(nullptr));
    std::unique_ptr<MarkdownView> second(pool.dequeueWebView(nullptr));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(kWebEngineLibraryName), std::string::npos) << reports[0];
    EXPECT_NE(messages[0].find("could not be loaded"), std::string::npos) << messages[0];
    EXPECT_FALSE(pool.hasStartedEngine());

    auto* plain = dynamic_cast<PlainMarkdownView*>(first.get());
    ASSERT_NE(plain, nullptr);
    plain->setParent(&window);
    plain->setGeometry(0, 0, 300, 50);
    window.show();
    EXPECT_TRUE(plain->pageLoaded());
    const std::string reply =
        "**Bold** words and a line long enough to wrap at this width, twice over.";
    const auto height = render(*plain, reply);
    ASSERT_TRUE(height);
    EXPECT_GT(*height, 0);
    EXPECT_EQ(plain->label()->text().toStdString(), reply);
    EXPECT_EQ(plain->currentContent(), reply);

    // Larger type and a narrower column take more room, and say so.
    plain->setFontSize(26);
    plain->setContent({});
    const auto larger = render(*plain, reply);
    ASSERT_TRUE(larger);
    EXPECT_GT(*larger, *height);
    std::optional<double> rewrapped;
    plain->setOnImageSizeChange([&](double h) { rewrapped = h; });
    plain->resize(150, plain->height());
    ASSERT_TRUE(rewrapped);
    EXPECT_GT(*rewrapped, *larger);

    // A view shorter than its reply shows the part from its page top on.
    plain->setPageTop(20);
    EXPECT_EQ(plain->label()->geometry().top(), -20);

    plain->resetForReuse();
    EXPECT_EQ(plain->pageTop(), 0);
    EXPECT_EQ(plain->currentContent(), "");
    EXPECT_TRUE(plain->label()->text().isEmpty());
}

// As root the engine's sandbox cannot start and the engine would end the
// program at the first reply: the library is not even tried, replies show
// as plain text, and the user is told why once. Any other user has the
// library tried (here it is then found missing).
TEST(WebViewPoolAsRoot, RepliesShowAsPlainTextWithOneMessageSayingWhy) {
    struct Case {
        WebEngineUser user;
        const char* told;
        bool libraryTried;
    };
    const Case cases[] = {{{0}, "sandbox", false}, {{1000}, "could not be loaded", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        QtScheduler scheduler;
        WebViewPool pool(scheduler);
        pool.setEngineUser(c.user);
        std::vector<std::string> messages;
        std::vector<std::string> details;
        pool.setOnEngineFailure([&](const std::string& message, const std::string& detail) {
            messages.push_back(message);
            details.push_back(detail);
        });
        std::vector<std::unique_ptr<MarkdownView>> views;
        for (int i = 0; i < 3; ++i) views.emplace_back(pool.dequeueWebView(nullptr));
        ASSERT_EQ(messages.size(), 1u) << "told once, not with every reply";
        EXPECT_NE(messages[0].find(c.told), std::string::npos) << messages[0];
        EXPECT_EQ(details[0].find(kWebEngineLibraryName) != std::string::npos, c.libraryTried)
            << details[0];
        EXPECT_FALSE(pool.hasStartedEngine());
        for (const auto& view : views)
            EXPECT_NE(dynamic_cast<PlainMarkdownView*>(view.get()), nullptr);
        const auto height = render(*views[0], "a reply");
        ASSERT_TRUE(height);
        EXPECT_GT(*height, 0);
    }
}

}  // namespace
}  // namespace morlane::test
