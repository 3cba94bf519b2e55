#include "store/ChatPrompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/Databasable.h"
#include "tests/store/StoreDoubles.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

using ::testing::StartsWith;

// Names icon I1 but carries no joined icon, so a test that saves it must store I1 first or clear
// tabIconId.
ChatPrompt prompt() {
    return ChatPrompt{.id = "P1",
                      .name = "Translator",
                      .prompt = "Translate.",
                      .iconURL = "https://prompts.example/t.png",
                      .isInCloud = false,
                      .state = ChatPrompt::State::private_,
                      .created = dateFromMilliseconds(1700000000000),
                      .tabIconId = "I1",
                      .tabIcon = std::nullopt};
}

MorlaneIcon icon(std::string id, std::string name = "Star") {
    return MorlaneIcon{.id = std::move(id),
                       .name = std::move(name),
                       .url = "https://icons.example/star.png",
                       .created = dateFromMilliseconds(0),
                       .isInCloud = true};
}

TEST(ChatPromptTest, EqualityComparesEveryFieldAndTheIconById) {
    const auto base = prompt();
    // Copies the base and applies one change, so a failing case points at a single field.
    auto with = [&](auto change) {
        auto p = base;
        change(p);
        return p;
    };
    const struct {
        const char* name;
        ChatPrompt other;
        bool equal;
    } cases[] = {
        {"same", base, true},
        {"state", with([](ChatPrompt& p) { p.state = ChatPrompt::State::publish; }), false},
        {"created", with([](ChatPrompt& p) { p.created += std::chrono::milliseconds(1); }), false},
        {"cloud flag", with([](ChatPrompt& p) { p.isInCloud = true; }), false},
        {"icon url", with([](ChatPrompt& p) { p.iconURL = "https://x/y.png"; }), false},
        {"tab icon id absent", with([](ChatPrompt& p) { p.tabIconId.reset(); }), false},
        {"only one has an icon", with([](ChatPrompt& p) { p.tabIcon = icon("I1"); }), false},
    };
    std::hash<ChatPrompt> hash;
    for (const auto& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << c.name;
        // The hash looks at id, prompt and name only, none of which differ here.
        EXPECT_EQ(hash(base), hash(c.other)) << c.name;
    }
    // The icons share an id but not a name, and the prompts are still equal. A renamed icon
    // therefore doesn't make a prompt count as changed.
    auto a = with([](ChatPrompt& p) { p.tabIcon = icon("I1", "Star"); });
    auto b = with([](ChatPrompt& p) { p.tabIcon = icon("I1", "Renamed"); });
    EXPECT_EQ(a, b);
    // A hash may collide in general, so this holds for these two names and is no promise for every
    // pair.
    EXPECT_NE(hash(base), hash(with([](ChatPrompt& p) { p.name = "Other"; })));
}

TEST(ChatPromptTest, DisplayIconIsTheJoinedIconsElseItsOwn) {
    auto p = prompt();
    EXPECT_EQ(p.displayIconURL(), "https://prompts.example/t.png");
    // The prompt's own iconURL stays set, so this shows that the joined icon takes precedence.
    p.tabIcon = icon("I1");
    EXPECT_EQ(p.displayIconURL(), "https://icons.example/star.png");
}

TEST(ChatPromptTest, DefaultPromptIsTheSameInstantInEveryTimeZone) {
    FixedBundleTexts bundle;
    // The icon URL and the prompt text come from the bundle, so the test supplies both and expects
    // them back unchanged.
    bundle.resources["icon-chatgpt.png"] = "file:///opt/icon-chatgpt.png";
    bundle.texts["assistant_prompt"] = "Du bist ein Assistent.";
    const auto zones = {"UTC", "Asia/Tokyo", "America/Los_Angeles"};
    for (const char* zone : zones) {
        ScopedEnv tz("TZ", zone);
        // The C library keeps the zone it read last, so changing TZ takes effect reliably only
        // after this call.
        tzset();
        const auto p = ChatPrompt::defaultPrompt(bundle);
        // A date worked out from local time would move with the zone, by nine hours between UTC
        // and Tokyo, and fail here.
        EXPECT_EQ(storedDateText(p.created), "2023-05-31 16:00:00.000") << zone;
        EXPECT_EQ(p.id, "1");
        EXPECT_EQ(p.name, "Assistant");
        EXPECT_EQ(p.prompt, "Du bist ein Assistent.");
        EXPECT_EQ(p.iconURL, "file:///opt/icon-chatgpt.png");
        EXPECT_EQ(p.state, ChatPrompt::State::private_);
        EXPECT_EQ(p.tabIconId, "65a8641f-f1f0-4744-ab69-f57a89208a02");
        EXPECT_FALSE(p.tabIcon);
        EXPECT_FALSE(p.isInCloud);
    }
    // Reads TZ once more after the loop, since the zone from the last pass would otherwise stay in
    // use.
    tzset();
}

class ChatPromptStoreTest : public ::testing::Test {
protected:
    // Must stay declared before the database. Members are destroyed in reverse order, so the
    // database pointer is released before the directory object goes.
    TempDir temp;
    std::shared_ptr<AppDatabase> old =
        AppDatabase::open(temp / "gpt.sqlite", SqliteFileVersion::v1);
};

TEST_F(ChatPromptStoreTest, AnAbsentTabIconIdIsStoredAsNullOverAStoredOne) {
    // The first save names I1, so the icon has to exist by then.
    Databasable<MorlaneIcon>::save(*old, icon("I1"));
    ASSERT_TRUE(succeeded(Databasable<ChatPrompt>::save(*old, prompt())));
    auto p = prompt();
    // The second save must write NULL over the stored I1. If absent values were skipped, I1 would
    // remain and the comparison at the end would fail, because equality includes tabIconId.
    p.tabIconId.reset();
    p.state = ChatPrompt::State::publish;
    ASSERT_TRUE(succeeded(Databasable<ChatPrompt>::save(*old, p)));
    const auto stored = Databasable<ChatPrompt>::fetchAll(*old);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], p);
}

TEST_F(ChatPromptStoreTest, AnUnknownStateOrAnIconThatIsNoUrlFailsTheRead) {
    Databasable<ChatPrompt>::save(*old, [] {
        auto p = prompt();
        // No icon is stored in this test, so the prompt must not name one.
        p.tabIconId.reset();
        return p;
    }());
    // The damage adds up, as nothing is repaired between cases. The second statement therefore
    // sets state back to 1, leaving iconURL as the only column that can fail.
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE chatPrompt SET state = 3", "读取异常:column \"state\""},
        {"UPDATE chatPrompt SET state = 1, iconURL = 'not a url'", "读取异常:column \"iconURL\""},
    };
    for (const auto& c : cases) {
        const char* breakage = c.first;
        const char* message = c.second;
        old->dbWriter().write([&](Connection& connection) { connection.execute(breakage); });
        // Starts with one prompt, so an empty list afterwards proves that the failed read returned
        // nothing and replaced it.
        std::vector<ChatPrompt> read{prompt()};
        EXPECT_THAT(capturedConsole([&] { read = Databasable<ChatPrompt>::fetchAll(*old); }),
                    StartsWith(message));
        EXPECT_TRUE(read.empty());
    }
}

}  // namespace
}  // namespace morlane::test
