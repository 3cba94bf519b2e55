#include <gtest/gtest.h>

#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <set>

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

class WebViewPoolTest : public ::testing::Test {
protected:
    std::optional<double> render(MarkdownView& view, const std::string& text) {
        std::optional<double> height;
        view.setContent(text, [&](double h) { height = h; });
        if (!waitUntil([&] { return height.has_value(); })) return std::nullopt;
        return height;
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
