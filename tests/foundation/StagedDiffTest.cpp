/*
 * Checks that stagedDiff breaks the change from one list to another into remove, move, insert and
 * update stages that really lead from the old list to the new. applyStages replays the stages on a
 * copy of the old list and compares the result with each stage's own data on the way. Fixed cases
 * pin down which stages appear and how many moves they need, while random lists, with and without
 * repeated identities, test the replay. The last test writes its results to a file and has a
 * Python script judge how many elements stayed in place.
 */
#include "foundation/StagedDiff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace morlane {
namespace {

// A row as a list of messages sees it: identity is the id within its
// conversation, content the text and the measured height.
struct Row {
    std::string id;
    std::string conversationId = "c";
    std::string text;
    double height = 0;
    // Compares all four fields, so a final check with it also catches a stale text or height that
    // rowIdentity would let through.
    bool operator==(const Row&) const = default;
};

auto rowIdentity = [](const Row& row) { return std::pair(row.id, row.conversationId); };
auto sameRow = [](const Row& a, const Row& b) { return a.text == b.text && a.height == b.height; };

using Stage = DiffStage<Row>;

// Applies the stages as a list view would, taking new elements from each
// stage's data, and checks that every stage leaves the list it claims.
std::vector<Row> applyStages(std::vector<Row> list, const std::vector<Stage>& stages) {
    for (const auto& stage : stages) {
        switch (stage.kind) {
            case Stage::Kind::remove:
                // Rows are positions in the list as it was before the stage, in ascending order,
                // so they are erased from the back. Taking 1 and 3 out of abcde erases d, then b,
                // and leaves ace; from the front, erasing b first would shift e into position 3.
                for (auto row = stage.rows.rbegin(); row != stage.rows.rend(); ++row)
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*row));
                break;
            case Stage::Kind::move:
                // Moves apply one after another: from counts in the list the previous move left,
                // and to counts after the element has been taken out. For dabc to abcd, a move
                // from 0 to 3 takes out d, leaving abc, and puts it back at the end.
                for (auto [from, to] : stage.moves) {
                    Row moved = list[from];
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), moved);
                }
                break;
            case Stage::Kind::insert:
                // Rows are final positions in ascending order, so everything before a row is
                // already in place when it goes in. With cb left from axbc, y goes in at 2 and z
                // at 3 to give cbyz.
                for (auto row : stage.rows)
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(row), stage.data[row]);
                break;
            case Stage::Kind::update:
                for (auto row : stage.rows) list[row] = stage.data[row];
                break;
        }
        EXPECT_EQ(list.size(), stage.data.size());
        // Bounded by both sizes, so a wrong length is reported above without reading past either
        // list.
        for (std::size_t i = 0; i < list.size() && i < stage.data.size(); ++i) {
            EXPECT_EQ(rowIdentity(list[i]), rowIdentity(stage.data[i]));
            // Until the update stage a kept row may still carry its old content, so the other
            // stages are held to identity alone.
            if (stage.kind != Stage::Kind::update) continue;
            EXPECT_TRUE(sameRow(list[i], stage.data[i]));
        }
    }
    return list;
}

// Makes one row per character, with the letter as both id and text, so equal letters give rows
// that are equal in every field.
std::vector<Row> rows(const std::string& ids) {
    std::vector<Row> out;
    for (char c : ids) out.push_back(Row{std::string(1, c), "c", std::string(1, c)});
    return out;
}

std::vector<Stage::Kind> kinds(const std::vector<Stage>& stages) {
    std::vector<Stage::Kind> out;
    for (const auto& stage : stages) out.push_back(stage.kind);
    return out;
}

// Reads the first move stage it meets, which relies on there being at most one; without any, the
// count is zero.
std::size_t movedCount(const std::vector<Stage>& stages) {
    for (const auto& stage : stages)
        if (stage.kind == Stage::Kind::move) return stage.moves.size();
    return 0;
}

TEST(StagedDiffTest, StagesComeInOrderAndOnlyWhenNeeded) {
    using K = Stage::Kind;
    struct Case {
        std::string before, after;
        std::vector<K> kinds;
        std::size_t moves;
    };
    // The number of moves is what remains after the longest run already in the right order is left
    // alone. In dcba no two letters are in order, so one stays and three move; in axbc, a and x
    // go, b and c swap with one move, and y and z come in.
    const std::vector<Case> cases = {
        {"", "", {}, 0},
        {"abc", "abc", {}, 0},
        {"", "ab", {K::insert}, 0},
        {"ab", "", {K::remove}, 0},
        {"abc", "abcd", {K::insert}, 0},
        {"abcd", "abc", {K::remove}, 0},
        // One element out of place is one move, not a reshuffle of the rest.
        {"dabc", "abcd", {K::move}, 1},
        {"bcda", "abcd", {K::move}, 1},
        {"dcba", "abcd", {K::move}, 3},
        {"axbc", "cbyz", {K::remove, K::move, K::insert}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " -> " + c.after);
        const auto stages = stagedDiff(rows(c.before), rows(c.after), rowIdentity, sameRow);
        EXPECT_EQ(kinds(stages), c.kinds);
        EXPECT_EQ(movedCount(stages), c.moves);
        EXPECT_EQ(applyStages(rows(c.before), stages), rows(c.after));
    }
}

TEST(StagedDiffTest, ContentChangesAreUpdatesAndIdentityIncludesTheConversation) {
    auto before = rows("abc");
    auto after = before;
    after[1].text = "b, streamed further";
    after[2].height = 120;
    auto stages = stagedDiff(before, after, rowIdentity, sameRow);
    ASSERT_EQ(kinds(stages), std::vector{Stage::Kind::update});
    // A new text alone, or a new height alone, is enough for an update.
    EXPECT_EQ(stages[0].rows, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(applyStages(before, stages), after);

    // The same id in another conversation is another message.
    after = before;
    after[1].conversationId = "other";
    stages = stagedDiff(before, after, rowIdentity, sameRow);
    // a and c keep their order, so replacing the row between them needs no move.
    EXPECT_EQ(kinds(stages), (std::vector{Stage::Kind::remove, Stage::Kind::insert}));
    EXPECT_EQ(applyStages(before, stages), after);
}

TEST(StagedDiffTest, RepeatedIdentitiesAreSeparateElements) {
    const auto before = rows("aab");
    const auto after = rows("baaa");
    // Which of the equal copies is kept, moved or inserted is left open; the replayed result is
    // what counts.
    const auto stages = stagedDiff(before, after, rowIdentity, sameRow);
    EXPECT_EQ(applyStages(before, stages), after);
}

TEST(StagedDiffTest, PagesComparedByIdentityAloneAreNeverUpdated) {
    // A page's content is its identity: a renamed title changes nothing.
    auto same = [](const Row& a, const Row& b) { return a.id == b.id; };
    auto before = rows("abc");
    auto after = rows("cab");
    after[0].text = "renamed";
    const auto stages = stagedDiff(before, after, rowIdentity, same);
    EXPECT_EQ(kinds(stages), std::vector{Stage::Kind::move});
    // Replaying would not do here: applyStages moves the row it already has, which keeps the old
    // title when no update follows.
    EXPECT_EQ(stages.back().data, after);  // the final list is the new one itself
}

// Random lists over a small alphabet of ids, so removals, insertions, moves
// and updates all occur together.
struct RandomLists {
    // The fixed seed makes a failing round repeatable with the same standard library. Successive
    // calls to make() draw from one generator, so the two lists of a round differ.
    std::mt19937 random{20261216};
    std::vector<Row> make() {
        std::vector<char> pool(12);
        for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<char>('a' + i);
        // Taking the first letters of a shuffled pool gives distinct ids, in lists of 0 to 12
        // rows.
        std::shuffle(pool.begin(), pool.end(), random);
        const auto length = std::uniform_int_distribution<std::size_t>(0, pool.size())(random);
        std::vector<Row> out;
        for (std::size_t i = 0; i < length; ++i) {
            // Versions 0 to 2 differ in text alone and version 3 in height as well; an id that
            // draws the same version in both lists needs no update.
            const auto version = std::uniform_int_distribution<int>(0, 3)(random);
            out.push_back(Row{std::string(1, pool[i]), "c", "text " + std::to_string(version),
                              version == 3 ? 40.0 : 0.0});
        }
        return out;
    }
};

// Counts the old elements that were neither removed nor moved. For axbc to cbyz that is 4 - 2 - 1
// = 1. The subtraction is unsigned, so removals and moves together must not exceed the old length.
std::size_t keptInPlace(const std::vector<Row>& before, const std::vector<Stage>& stages) {
    std::size_t removed = 0;
    for (const auto& stage : stages)
        if (stage.kind == Stage::Kind::remove) removed = stage.rows.size();
    return before.size() - removed - movedCount(stages);
}

TEST(StagedDiffTest, AppliedInOrderTheStagesTurnTheOldListIntoTheNewOne) {
    RandomLists lists;
    for (int round = 0; round < 500; ++round) {
        const auto before = lists.make();
        const auto after = lists.make();
        const auto stages = stagedDiff(before, after, rowIdentity, sameRow);
        ASSERT_EQ(applyStages(before, stages), after) << "round " << round;
        // Equal lists give no stages, and back() on an empty vector is undefined.
        if (!stages.empty()) {
            ASSERT_EQ(stages.back().data, after);
        }
    }
}

// Lists that repeat identities (a message listed twice by mistake) over an
// alphabet small enough that moves cross removals and repeats in most
// rounds: the stages still turn one list into the other, each stage
// leaving the list it claims.
TEST(StagedDiffTest, RepeatedIdentitiesInRandomListsStillTurnTheOldListIntoTheNewOne) {
    std::mt19937 random{20261217};
    auto make = [&] {
        // Up to eight rows share four ids, so a list of five or more must repeat one, which
        // RandomLists never does.
        std::vector<Row> out(std::uniform_int_distribution<std::size_t>(0, 8)(random));
        for (auto& row : out) {
            row.id = std::string(1, static_cast<char>('a' + random() % 4));
            row.text = "text " + std::to_string(random() % 2);
        }
        return out;
    };
    for (int round = 0; round < 2000; ++round) {
        const auto before = make();
        const auto after = make();
        const auto stages = stagedDiff(before, after, rowIdentity, sameRow);
        ASSERT_EQ(applyStages(before, stages), after) << "round " << round;
    }
}

std::string ids(const std::vector<Row>& list) {
    std::string out;
    for (const auto& row : list) out += row.id + " ";
    return out;
}

TEST(StagedDiffTest, KeepsAtLeastAsManyElementsInPlaceAsDifflibMatches) {
    test::TempDir folder;
    std::ostringstream cases;
    RandomLists lists;
    for (int round = 0; round < 500; ++round) {
        const auto before = lists.make();
        const auto after = lists.make();
        const auto stages = stagedDiff(before, after, rowIdentity, sameRow);
        // One line per round holds old ids, new ids and the kept count: ab to ba with one move is
        // written as "a b |b a |1". A single script run can then judge all 500 rounds.
        cases << ids(before) << '|' << ids(after) << '|' << keptInPlace(before, stages) << '\n';
    }
    const auto input = folder.write("cases.txt", cases.str());

    // Standard error joins the pipe, so a Python traceback ends up in the failure message.
    const std::string command =
        std::string("python3 ") + MORLANE_STAGED_DIFF_CHECK + " " + input.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The pipe has been read to its end by now, so the script cannot be stuck writing to it while
    // pclose waits for it to exit.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    // The script must also stay silent: any output fails the test even when the exit status is
    // zero.
    EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace morlane
