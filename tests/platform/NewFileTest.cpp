/*
 * Checks that new files land in a folder under the first free name and that a failed, discarded or
 * abandoned one leaves no trace. Some tests use saveNewFile, which does everything in one call.
 * Others drive a NewFile by hand: write the pieces, then keep it under a name or let it go. In
 * both, the caller passes a function from a number to a candidate name, and folder listings show
 * what is really on the disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/NewFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnwritableFolder.h"

namespace morlane {
namespace {

using test::TempDir;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// just like an empty file, so only a listing tells the two apart.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The error_code overload turns a missing folder, or a path that is a file, into an empty set
// instead of an exception. The failure cases list such paths. Dot files are listed too, so a
// leftover temporary file would show.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

// For the stem "data", 0 gives "data.bin" and 1 gives "data (1).bin".
std::string numbered(const std::string& stem, int number) {
    return number == 0 ? stem + ".bin" : stem + " (" + std::to_string(number) + ").bin";
}

// Holds zero, line ends and 0xFF, so a save that stops at a zero or converts line ends would show.
std::vector<std::uint8_t> everyByte() {
    std::vector<std::uint8_t> bytes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

TEST(SaveNewFile, WritesTheBytesAsTheyAreUnderTheFirstFreeNameInAFolderItMakes) {
    TempDir temp;
    const auto folder = temp / "a" / "Downloads";
    const auto bytes = everyByte();
    const auto name = [](int n) { return numbered("data", n); };

    const auto first = saveNewFile(folder, name, bytes);
    // "data.bin" is taken by now, so the name for 0 fails and the name for 1 is used. Empty
    // content must still make a file.
    const auto second = saveNewFile(folder, name, {});

    EXPECT_EQ(first, folder / "data.bin");
    EXPECT_EQ(contentsOf(first), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(second, folder / "data (1).bin") << "the earlier file is never replaced";
    EXPECT_EQ(contentsOf(second), "");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"data.bin", "data (1).bin"}))
        << "no temporary file is left";
}

TEST(SaveNewFile, FailuresLeaveNothingAndNameTheStepAndPath) {
    TempDir temp;
    // A plain file, used below both as the folder itself and as the parent of one.
    const auto blocker = temp.write("not-a-folder", "x");
    const auto fitting = [](int n) { return numbered("data", n); };
    // Ignores the number, so no later candidate is shorter: 300 characters exceed the 255 bytes
    // that common file systems allow in a name.
    const auto tooLong = [](int) { return std::string(300, 'n'); };

    struct Case {
        const char* name;
        std::filesystem::path folder;
        NewFileCandidate candidate;
        NewFileError::Step step;
    };
    std::vector<Case> cases = {
        {"folder below a file", blocker / "Downloads", fitting, NewFileError::Step::folder},
        {"a file where the folder is", blocker, fitting, NewFileError::Step::folder},
        {"a name the file system refuses", temp / "long", tooLong, NewFileError::Step::name},
    };
    // The case joins the table only when the helper could provide such a folder.
    if (const auto readOnly = test::unwritableFolder(temp))
        cases.push_back(
            {"a folder that takes no file", *readOnly, fitting, NewFileError::Step::write});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = namesIn(c.folder);
        try {
            saveNewFile(c.folder, c.candidate, everyByte());
            // Records the failure without leaving the test, so the listing is still compared
            // afterwards.
            ADD_FAILURE() << "saved";
        } catch (const NewFileError& error) {
            EXPECT_EQ(error.step(), c.step);
            EXPECT_NE(std::string(error.what()).find(c.folder.string()), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(namesIn(c.folder), before) << "nothing is left behind";
    }
}

TEST(NewFile, BytesWrittenInPiecesShowUnderTheNameOnlyWhenKept) {
    TempDir temp;
    const auto bytes = everyByte();
    const std::span<const std::uint8_t> all(bytes);
    // Only the folder is given here; the name is chosen when the file is kept.
    NewFile file(temp.path());
    file.write(all.first(100));
    // An empty piece must change nothing: 100 + 0 + 156 bytes make up the 256.
    file.write({});
    file.write(all.subspan(100));
    const auto written = namesIn(temp.path());
    // An assertion that stops the test, because the lines below dereference begin(), which an
    // empty set does not allow.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written.begin()->starts_with(".")) << "hidden until kept: " << *written.begin();
    EXPECT_EQ(contentsOf(temp / *written.begin()), std::string(bytes.begin(), bytes.end()))
        << "the pieces are on the disk before the file is kept";

    const auto kept = file.keep([](int n) { return numbered("data", n); });

    EXPECT_EQ(kept, temp / "data.bin");
    EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"data.bin"}));
    EXPECT_EQ(contentsOf(kept), std::string(bytes.begin(), bytes.end()));
}

TEST(NewFile, WhatIsNotKeptIsGone) {
    TempDir temp;
    const auto bytes = everyByte();
    const auto name = [](int n) { return numbered("data", n); };
    struct Case {
        const char* name;
        // Takes the optional by reference so that a case can destroy the file with reset() as well
        // as call its methods.
        std::function<void(std::optional<NewFile>&)> end;
    };
    const Case cases[] = {
        {"discarded", [](std::optional<NewFile>& f) { f->discard(); }},
        {"let go of", [](std::optional<NewFile>& f) { f.reset(); }},
        {"written after a discard",
         [&](std::optional<NewFile>& f) {
             f->discard();
             EXPECT_THROW(f->write(bytes), NewFileError);
         }},
        {"kept after a discard",
         [&](std::optional<NewFile>& f) {
             f->discard();
             EXPECT_THROW(f->keep(name), NewFileError);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NewFile> file(std::in_place, temp.path());
        file->write(bytes);
        // After the discarding cases the NewFile object still exists when the folder is listed, so
        // discard itself must have removed the file, not the destructor.
        c.end(file);
        EXPECT_TRUE(namesIn(temp.path()).empty());
    }
}

TEST(SaveNewFile, TwoSavesOfOneNameAtOnceKeepBoth) {
    TempDir temp;
    const auto name = [](int n) { return numbered("same", n); };
    // Sized before the threads start: each writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::filesystem::path> saved(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // The index is copied because the loop goes on changing it. The other captures are
        // references to locals that outlive the join.
        threads.emplace_back([&, i] {
            const std::string text(1000, static_cast<char>('a' + i));
            saved[i] =
                saveNewFile(temp.path(), name,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        });
    }
    for (auto& thread : threads) thread.join();

    // Which thread gets which number is open, so the contents are checked through the path each
    // save returned.
    EXPECT_EQ(namesIn(temp.path()).size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(contentsOf(saved[i]), std::string(1000, static_cast<char>('a' + i)));
}

}  // namespace
}  // namespace morlane
