/*
 * Checks how the icon list is fetched and decoded, from the request the fake backend sees to the
 * icons or the message a caller gets. Rows and faults are put into the fake first, then fetch runs
 * the request to its end, and listed or failureOf unpacks the outcome while requiring exactly one
 * completion call. Bad single rows must cost only themselves, whereas a bad answer as a whole must
 * end in one error. The stalled case has its own fixture because its timeout is set before the
 * service starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/LocalizedText.h"
#include "hosted-backend/MorlaneIconCoding.h"
#include "hosted-backend/MorlaneIconError.h"
#include "tests/hosted-backend/IconFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using Icons = std::vector<MorlaneIcon>;

// Built as raw JSON instead of from a MorlaneIcon, so that a row can hold a date or URL the
// decoder has to turn down.
Json row(const std::string& id, const std::string& created,
         const std::string& url = "https://cdn.example/icons/x.png") {
    return Json{{"id", id},
                {"name", "icon " + id},
                {"url", url},
                {"created", created},
                {"isInCloud", true}};
}

std::vector<std::string> ids(const Icons& icons) {
    std::vector<std::string> out;
    for (const auto& icon : icons) out.push_back(icon.id);
    return out;
}

class IconListTest : public IconFixture {
protected:
    // On failure it records the error's text and hands back an empty list, so the caller can go on
    // comparing without reading a value that is not there.
    Icons listed(const Completions<Icons>& outcome) {
        EXPECT_EQ(outcome.calls.size(), 1u);
        if (outcome.calls.empty() || !outcome.calls[0].isSuccess()) {
            if (!outcome.calls.empty()) ADD_FAILURE() << messageOf(outcome.calls[0].error());
            return {};
        }
        return outcome.calls[0].value();
    }
    std::string failureOf(const Completions<Icons>& outcome) {
        EXPECT_EQ(outcome.calls.size(), 1u);
        // The placeholder text makes the caller's comparison with the expected message fail, and
        // no error is read from a success.
        if (outcome.calls.empty() || outcome.calls[0].isSuccess()) return "(succeeded)";
        const auto error = outcome.calls[0].errorAs<MorlaneIconError>();
        EXPECT_TRUE(error.has_value());
        return error ? error->message() : "";
    }
};

TEST_F(IconListTest, AnEmptyTableGivesAnEmptyList) {
    EXPECT_TRUE(listed(fetch()).empty());
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].target, "/rest/v1/public/MorlaneIcon?select=*");
}

TEST_F(IconListTest, RowsComeInTheBackendsOrderWithEveryField) {
    fake.addRow(row("C", "2024-05-03T00:00:00Z"));
    fake.addRow(row("A", "2024-05-01T00:00:00.250+02:00"));
    fake.addRow(row("B", "2024-05-02T00:00:00Z", "HTTP://cdn.example/b.png"));
    const Icons icons = listed(fetch());
    EXPECT_EQ(ids(icons), (std::vector<std::string>{"C", "A", "B"}));
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons[1].name, "icon A");
    EXPECT_EQ(icons[1].url, "https://cdn.example/icons/x.png");
    // Midnight plus 250 ms at +02:00 is 22:00:00.250 UTC on the day before, hence 30 April for a
    // row dated 1 May.
    EXPECT_EQ(icons[1].created, std::chrono::sys_days{std::chrono::year{2024} / 4 / 30} +
                                    std::chrono::hours(22) + std::chrono::milliseconds(250));
    EXPECT_TRUE(icons[1].isInCloud);
}

TEST_F(IconListTest, UnusableRowsAreLeftOutAndCountedOnce) {
    const char* good = "2024-05-01T00:00:00Z";
    fake.addRow(row("keep-1", good));
    Json noName = row("no-name", good);
    noName.erase("name");
    fake.addRow(noName);
    fake.addRow(row("local-file", good, "file:///etc/passwd"));
    fake.addRow(row("bare-path", good, "/home/someone/.ssh/id_rsa"));
    fake.addRow(row("script", good, "javascript:alert(1)"));
    fake.addRow(row("no-host", good, "https:///x.png"));
    fake.addRow(row("bad-date", "yesterday"));
    fake.addRow(Json("not even an object"));
    fake.addRow(row("keep-2", good, "http://cdn.example/2.png"));

    Completions<Icons> outcome;
    const std::string console = capturedConsole([&] { outcome = fetch(); });
    EXPECT_EQ(ids(listed(outcome)), (std::vector<std::string>{"keep-1", "keep-2"}));
    // Nine rows went in and two are kept. The other seven, whatever their fault, share one line of
    // output.
    EXPECT_EQ(console, "Icon rows left out (not readable, or not a web address): 7\n");
}

TEST_F(IconListTest, AFailedListReportsAMessageOnce) {
    struct Case {
        const char* name;
        FakeHostedBackend::Fault fault;
        std::string message;
    };
    const std::string unreadable = LocalizedText::hostedBackendUnreadableAnswer.value();
    const Case cases[] = {
        {"gateway page", FakeHostedBackend::Fault::html502, unreadable + " 502"},
        {"cut-off JSON", FakeHostedBackend::Fault::malformedJson, unreadable + " 200"},
        {"refused", FakeHostedBackend::Fault::forbidden,
         "new row violates row-level security policy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is armed again in each round, since it is meant for the next matching request.
        fake.failNext("GET", "/rest/v1/", c.fault);
        EXPECT_EQ(failureOf(fetch()), c.message);
    }
}

class StalledIconListTest : public IconFixture {
protected:
    void SetUp() override {
        // The base SetUp calls start(), so the timeout has to be in place before it.
        requestTimeout = 1;
        IconFixture::SetUp();
    }
};

TEST_F(StalledIconListTest, AStalledListGivesUpWithAMessage) {
    fake.failNext("GET", "/rest/v1/", FakeHostedBackend::Fault::stall);
    Completions<Icons> outcome = fetch();
    ASSERT_EQ(outcome.calls.size(), 1u);
    ASSERT_FALSE(outcome.calls[0].isSuccess());
    const auto error = outcome.calls[0].errorAs<MorlaneIconError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->message().empty());
    // The client has given up by now, but the fake still holds the request until it is told to let
    // go.
    fake.releaseStalls();
}

}  // namespace
}  // namespace morlane::test
