/*
 * Checks how a downloaded file gets its name and how it is written to disk without replacing
 * another. DownloadFileName turns a file's name or URL and a time stamp into numbered candidates,
 * 0 being the plain name and n adding " (n)". downloadStamp gives the local time for that stamp,
 * and saveDownloadedFile takes the first candidate still free in the folder. Tests that depend on
 * the time set TZ first, so results do not vary with the machine.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "engine/DownloadFileName.h"
#include "engine/DownloadedFile.h"
#include "platform/Utf8.h"
#include "tests/engine/FileTransferFixture.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

constexpr const char* stamp = "2024-05-01 09:30:05";

// Builds a download with only the fields that matter to naming; either name or url may be absent.
ChatMessageFile download(std::optional<std::string> name, std::optional<std::string> url) {
    ChatMessageFile file;
    file.id = "file-1";
    file.name = std::move(name);
    file.url = std::move(url);
    file.mode = ChatFileMode::download;
    return file;
}

TEST(DownloadFileName, IsTheStampAndTheFilesOwnLastComponentElseAStampedPlaceholder) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> url;
        std::string first;
        std::string second;
    };
    // An absent or empty name falls back to the URL, whose %20 becomes a space, but "." does not
    // fall back and gives the placeholder. Directories are cut off, so "../notes.txt" ends as
    // notes.txt. The number goes before the last extension: archive.tar.gz becomes archive.tar
    // (1).gz, while .bashrc counts as having none. Control characters are dropped.
    const Case cases[] = {
        {"report.csv", {}, "2024-05-01 09:30:05_report.csv", "2024-05-01 09:30:05_report (1).csv"},
        {"../notes.txt", {}, "2024-05-01 09:30:05_notes.txt", "2024-05-01 09:30:05_notes (1).txt"},
        {"/etc/passwd", {}, "2024-05-01 09:30:05_passwd", "2024-05-01 09:30:05_passwd (1)"},
        {{},
         "sandbox:/mnt/data/chart%20one.png",
         "2024-05-01 09:30:05_chart one.png",
         "2024-05-01 09:30:05_chart one (1).png"},
        {"", "sandbox:/mnt/data/chart.png", "2024-05-01 09:30:05_chart.png",
         "2024-05-01 09:30:05_chart (1).png"},
        {{}, {}, "download_file_2024-05-01 09:30:05", "download_file_2024-05-01 09:30:05 (1)"},
        {"..", {}, "download_file_2024-05-01 09:30:05", "download_file_2024-05-01 09:30:05 (1)"},
        {".", "sandbox:/a.txt", "download_file_2024-05-01 09:30:05",
         "download_file_2024-05-01 09:30:05 (1)"},
        {"dir/", {}, "download_file_2024-05-01 09:30:05", "download_file_2024-05-01 09:30:05 (1)"},
        {".bashrc", {}, "2024-05-01 09:30:05_.bashrc", "2024-05-01 09:30:05_.bashrc (1)"},
        {"archive.tar.gz",
         {},
         "2024-05-01 09:30:05_archive.tar.gz",
         "2024-05-01 09:30:05_archive.tar (1).gz"},
        {"line\nbreak\x7f.txt",
         {},
         "2024-05-01 09:30:05_linebreak.txt",
         "2024-05-01 09:30:05_linebreak (1).txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>") + " " + c.url.value_or("<none>"));
        const DownloadFileName name(download(c.name, c.url), stamp);
        EXPECT_EQ(name.candidate(0), c.first);
        EXPECT_EQ(name.candidate(1), c.second);
    }
}

TEST(DownloadFileName, ALongNameIsCutAtACharacterBoundaryKeepingItsExtension) {
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";  // 300 bytes of "é"
    const std::string longTail(40, 'x');
    struct Case {
        std::string name;
        std::string extension;  // kept at the end of every candidate
    };
    // All three names are well over the limit before the stamp is even added, so each candidate
    // has to be cut.
    const Case cases[] = {
        {accents + ".txt", ".txt"},
        {std::string(300, 'a') + ".pdf", ".pdf"},
        // An "extension" this long is part of the name and is cut with it.
        {"notes." + longTail + accents, ""},
    };
    for (const auto& c : cases) {
        const DownloadFileName name(download(c.name, {}), stamp);
        // Longer numbers leave less room for the name: " (1)" takes 4 bytes and " (9999)" takes 7,
        // and the total must still fit.
        for (const int number : {0, 1, 12, 9999}) {
            const std::string candidate = name.candidate(number);
            SCOPED_TRACE(candidate);
            EXPECT_LE(candidate.size(), DownloadFileName::maxBytes);
            // One byte may stay unused, because "é" takes two bytes and is dropped whole when only
            // one is left.
            EXPECT_GE(candidate.size(), DownloadFileName::maxBytes - 1) << "cut, not emptied";
            EXPECT_TRUE(isValidUtf8(candidate));
            EXPECT_TRUE(candidate.starts_with(std::string(stamp) + "_"));
            const std::string marker = number > 0 ? " (" + std::to_string(number) + ")" : "";
            EXPECT_TRUE(candidate.ends_with(marker + c.extension));
        }
    }
}

// Local time is the machine's zone, read from TZ.
class LocalZone {
public:
    // setting_ is initialised before the body runs, so tzset() already sees the new TZ.
    explicit LocalZone(const char* zone) : setting_("TZ", zone) { tzset(); }
    ~LocalZone() { tzset(); }

private:
    test::ScopedEnv setting_;
};

TEST(DownloadStamp, WritesTheLocalDateAndTimeToTheSecond) {
    // The 999 milliseconds show that the stamp cuts off fractions; rounding would give 09:30:06.
    const auto moment = std::chrono::system_clock::from_time_t(1714555805) +
                        std::chrono::milliseconds(999);  // 2024-05-01 09:30:05.999 UTC
    struct Case {
        const char* zone;
        const char* stamp;
    };
    // In TZ strings the sign is reversed: JST-9 lies nine hours ahead of UTC, so 09:30 becomes
    // 18:30, and HST10 lies ten behind, which falls on the day before.
    const Case cases[] = {
        {"UTC0", "2024-05-01 09:30:05"},
        {"JST-9", "2024-05-01 18:30:05"},
        {"HST10", "2024-04-30 23:30:05"},
    };
    for (const auto& c : cases) {
        LocalZone zone(c.zone);
        EXPECT_EQ(downloadStamp(moment), c.stamp) << c.zone;
    }
}

TEST(SaveDownloadedFile, NeverReplacesAFileAndSaysWhichFolderFailed) {
    LocalZone zone("UTC0");
    test::TempDir temp;
    const auto folder = temp / "Downloads";
    const auto now = std::chrono::system_clock::from_time_t(1714555805);
    const auto file = download("report.csv", {});
    // Takes the name of candidate 0, so the two saves below have to move on to (1) and (2).
    temp.write("Downloads/2024-05-01 09:30:05_report.csv", "the user's own");
    const std::string bytes = "a,b\n1,2\n";
    // The span only points into bytes, which therefore has to outlive both saves.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());

    const auto first = saveDownloadedFile(folder, file, data, now);
    const auto second = saveDownloadedFile(folder, file, data, now);

    EXPECT_EQ(first.filename(), "2024-05-01 09:30:05_report (1).csv");
    EXPECT_EQ(second.filename(), "2024-05-01 09:30:05_report (2).csv");
    EXPECT_EQ(test::fileContents(folder / "2024-05-01 09:30:05_report.csv"), "the user's own");
    EXPECT_EQ(test::fileContents(first), bytes);
    EXPECT_EQ(test::fileContents(second), bytes);

    // A folder cannot exist below a regular file, so this path is sure to fail.
    const auto blocked = temp.write("file", "x") / "Downloads";
    try {
        saveDownloadedFile(blocked, file, data, now);
        // Reached only if nothing was thrown, which would otherwise pass unnoticed.
        ADD_FAILURE() << "saved below a file";
    } catch (const DownloadSaveError& error) {
        // rfind from position 0 returns 0 only when the message begins with this text; what
        // follows the path is left open.
        EXPECT_EQ(
            error.message().rfind("The Downloads folder cannot be used: " + blocked.string(), 0),
            0u)
            << error.message();
    }
}

}  // namespace
}  // namespace morlane
