#include <gtest/gtest.h>

#include <unistd.h>

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/MarkdownWebView.h"
#include "conversation/markdown/WebViewLease.h"
#include "conversation/markdown/WebViewPool.h"
#include "platform/qt/QtScheduler.h"
#include "tests/conversation/ReplyViewHarness.h"

namespace morlane::test {
namespace {

// A message cell as far as the pool is concerned: it shows its leased view
// as a child and is deleted with its tab.
class FakeCell final : public QWidget {
public:
    explicit FakeCell(WebViewPool& pool) : lease(pool, *this) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(lease.view());
    }
    WebViewLease lease;
};

// The web engine's renderer processes started, through its zygote, by this
// process.
int rendererCount() {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> commands;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        const pid_t pid = std::stoi(name);
        parents[pid] = parent;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::getline(cmdline, commands[pid], '\0');
        std::string argument;
        while (std::getline(cmdline, argument, '\0')) commands[pid] += " " + argument;
    }
    const auto descends = [&](pid_t pid) {
        for (int depth = 0; depth < 8 && pid > 1; ++depth) {
            const auto up = parents.find(pid);
            if (up == parents.end()) return false;
            pid = up->second;
            if (pid == getpid()) return true;
        }
        return false;
    };
    int count = 0;
    for (const auto& [pid, command] : commands)
        if (command.find("--type=renderer") != std::string::npos && descends(pid)) ++count;
    return count;
}

class WebViewPoolTest : public ::testing::Test {
protected:
    std::optional<double> render(MarkdownView& view, const std::string& text) {
        std::optional<double> height;
        view.setContent(text, [&](double h) { height = h; });
        if (!waitUntil([&] { return height.has_value(); })) return std::nullopt;
        return height;
    }
    // `count` tabs of `pool` on screen, a short reply rendered in each; their
    // views in `views`.
    [[nodiscard]] bool openTabs(WebViewPool& pool, int count,
                                std::vector<std::unique_ptr<FakeCell>>& tabs,
                                std::vector<QPointer<MarkdownView>>& views) {
        for (int i = 0; i < count; ++i) {
            tabs.push_back(std::make_unique<FakeCell>(pool));
            tabs.back()->show();
            views.emplace_back(tabs.back()->lease.view());
            if (!render(*views.back(), "reply " + std::to_string(i))) return false;
        }
        return true;
    }
    QtScheduler scheduler;
};

TEST_F(WebViewPoolTest, AClosedCellsViewIsResetAndLentAgainWithoutANewPage) {
    WebViewPool pool(scheduler);
    auto cell = std::make_unique<FakeCell>(pool);
    QPointer<MarkdownView> view = cell->lease.view();
    EXPECT_EQ(view->holderObject(), cell.get());
    EXPECT_EQ(pool.inUseCount(), 1u);
    ASSERT_TRUE(waitUntil([&] { return view->pageLoaded(); }));
    ASSERT_TRUE(render(*view, "# first reply"));
    int loads = 0;
    MarkdownWebView* web = asWebView(view);
    ASSERT_NE(web, nullptr);
    QObject::connect(web->webview()->page(), &QWebEnginePage::loadStarted, view, [&] { ++loads; });

    // While the cell lives, collections leave its view alone.
    pool.collectDetachedWebViews();
    EXPECT_EQ(pool.inUseCount(), 1u);
    EXPECT_EQ(view->currentContent(), "# first reply");

    cell.reset();
    ASSERT_FALSE(view.isNull()) << "the view went down with its cell";
    EXPECT_EQ(view->holderObject(), nullptr);
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_EQ(pool.inUseCount(), 1u) << "in use until the next collection";

    pool.collectDetachedWebViews();
    EXPECT_EQ(pool.inUseCount(), 0u);
    EXPECT_EQ(pool.freeCount(), 1u);
    EXPECT_EQ(view->currentContent(), "");
    EXPECT_TRUE(waitUntil([&] {
        return runPageScript(*web->webview()->page(),
                             QStringLiteral("document.getElementById('content').childElementCount"))
                   .toInt() == 0;
    }));

    auto next = std::make_unique<FakeCell>(pool);
    EXPECT_EQ(next->lease.view(), view.data());
    EXPECT_EQ(view->holderObject(), next.get());
    EXPECT_EQ(pool.madeCount(), 1u);
    EXPECT_TRUE(view->pageLoaded()) << "a lent-again view renders at once";
    const auto height = render(*view, "second reply");
    EXPECT_TRUE(height);
    EXPECT_EQ(loads, 0);
}

TEST_F(WebViewPoolTest, ATabOfManyRepliesFreesThemAllAndTheNextTabReusesThem) {
    WebViewPool pool(scheduler, 8);
    std::vector<std::unique_ptr<FakeCell>> tab;
    std::set<MarkdownView*> views;
    for (int i = 0; i < 5; ++i) {
        tab.push_back(std::make_unique<FakeCell>(pool));
        views.insert(tab.back()->lease.view());
    }
    EXPECT_EQ(views.size(), 5u);
    tab.clear();
    pool.collectDetachedWebViews();
    EXPECT_EQ(pool.freeCount(), 5u);
    std::vector<std::unique_ptr<FakeCell>> nextTab;
    for (int i = 0; i < 5; ++i) {
        nextTab.push_back(std::make_unique<FakeCell>(pool));
        EXPECT_TRUE(views.count(nextTab.back()->lease.view()));
    }
    EXPECT_EQ(pool.madeCount(), 5u);
    EXPECT_EQ(pool.freeCount(), 0u);
}

TEST_F(WebViewPoolTest, FreeViewsPastTheCapAreDestroyed) {
    WebViewPool pool(scheduler, 2);
    std::vector<std::unique_ptr<FakeCell>> tab;
    std::vector<QPointer<MarkdownView>> views;
    for (int i = 0; i < 5; ++i) {
        tab.push_back(std::make_unique<FakeCell>(pool));
        views.emplace_back(tab.back()->lease.view());
    }
    tab.clear();
    pool.collectDetachedWebViews();
    EXPECT_EQ(pool.freeCount(), 2u);
    EXPECT_EQ(std::count_if(views.begin(), views.end(), [](const auto& v) { return !v.isNull(); }),
              2);
}

// Tabs of a short reply each, then all but one closed: their views are
// deleted, not kept hidden, all but a spare one (fewer than the cap a
// collection keeps), and renderers no view uses any more end.
TEST_F(WebViewPoolTest, ClosingTabsDeletesTheirViewsButASpareAndEndsTheirRenderers) {
    constexpr int kTabs = 6;
    WebViewPool pool(scheduler);
    std::vector<std::unique_ptr<FakeCell>> tabs;
    std::vector<QPointer<MarkdownView>> views;
    ASSERT_TRUE(openTabs(pool, kTabs, tabs, views));
    EXPECT_EQ(pool.inUseCount(), std::size_t{kTabs});
    ASSERT_GE(rendererCount(), 1);

    tabs.erase(tabs.begin() + 1, tabs.end());
    pool.releaseUnneededWebViews();
    EXPECT_EQ(pool.inUseCount(), 1u);
    EXPECT_EQ(pool.freeCount(), WebViewPool::kSpareViews);
    EXPECT_FALSE(views.front().isNull()) << "the open tab's view went";
    const auto alive =
        std::count_if(views.begin(), views.end(), [](const auto& v) { return !v.isNull(); });
    EXPECT_EQ(alive, static_cast<long>(1 + WebViewPool::kSpareViews));
    EXPECT_TRUE(waitUntil([&] { return rendererCount() <= alive; }))
        << rendererCount() << " renderers for " << alive << " views";

    // The open tab still renders, and a new tab takes the spare.
    EXPECT_TRUE(render(*views.front(), "still here"));
    auto next = std::make_unique<FakeCell>(pool);
    EXPECT_EQ(pool.madeCount(), std::size_t{kTabs});
    EXPECT_EQ(pool.freeCount(), 0u);
}

// Each page would otherwise start a renderer process of its own: replies
// on screen together, and the spare kept once tabs have closed, share one.
TEST_F(WebViewPoolTest, RepliesOnScreenAndTheSpareShareOneRenderer) {
    constexpr int kTabs = 4;
    WebViewPool pool(scheduler);
    std::vector<std::unique_ptr<FakeCell>> tabs;
    std::vector<QPointer<MarkdownView>> views;
    ASSERT_TRUE(openTabs(pool, kTabs, tabs, views));
    const auto rendererOf = [](MarkdownView* view) {
        MarkdownWebView* web = asWebView(view);
        return web ? web->webview()->page()->renderProcessPid() : 0;
    };
    const qint64 shared = rendererOf(views.front());
    ASSERT_GT(shared, 0);
    for (const auto& view : views) EXPECT_EQ(rendererOf(view), shared);
    EXPECT_EQ(rendererCount(), 1);

    tabs.erase(tabs.begin() + 1, tabs.end());
    pool.releaseUnneededWebViews();
    ASSERT_EQ(pool.freeCount(), WebViewPool::kSpareViews);
    std::vector<MarkdownView*> alive;
    for (const auto& view : views)
        if (view) alive.push_back(view);
    ASSERT_EQ(alive.size(), 1 + WebViewPool::kSpareViews);
    for (MarkdownView* view : alive) EXPECT_EQ(rendererOf(view), shared);
    EXPECT_EQ(rendererCount(), 1);
}

TEST_F(WebViewPoolTest, AViewWithoutAHolderIsTheCallersAndNeverCollected) {
    WebViewPool pool(scheduler);
    std::unique_ptr<MarkdownView> loose(pool.dequeueWebView(nullptr));
    EXPECT_EQ(loose->holderObject(), nullptr);
    EXPECT_EQ(pool.inUseCount(), 0u);
    pool.collectDetachedWebViews();
    EXPECT_EQ(pool.freeCount(), 0u);
}

// A cell that keeps no lease takes its view down with it: the pool forgets
// the view instead of lending out a deleted one.
TEST_F(WebViewPoolTest, AViewDeletedWithItsCellIsForgotten) {
    WebViewPool pool(scheduler);
    auto holder = std::make_unique<QWidget>();
    MarkdownView* view = pool.dequeueWebView(holder.get());
    view->setParent(holder.get());
    holder.reset();
    EXPECT_EQ(pool.inUseCount(), 0u);
    pool.collectDetachedWebViews();
    EXPECT_EQ(pool.freeCount(), 0u);
    auto cell = std::make_unique<FakeCell>(pool);
    EXPECT_NE(cell->lease.view(), nullptr);
    EXPECT_EQ(pool.madeCount(), 2u);
}

}  // namespace
}  // namespace morlane::test
