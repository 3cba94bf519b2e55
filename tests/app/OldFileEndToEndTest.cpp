#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QThread>
#include <set>
#include <string>
#include <vector>

#include "tests/app/AskingProgram.h"
#include "tests/app/RealProgram.h"
#include "tests/store/OldFileFixture.h"

// An earlier release's file with rows this one cannot read, at the real
// program's first start: the rest is copied, the person is told once.
namespace morlane {
namespace {

using test::pollUntil;
using test::run;

// The rows of one query on a database file, each as its columns joined by
// '|'; empty when the file cannot be read.
std::set<std::string> rowsOf(const std::filesystem::path& file, const char* query) {
    std::set<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row +=
                    (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.insert(row);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

class OldFileEndToEnd : public test::AskingProgram {
protected:
    // The program's shown dialog windows (its alerts), by id.
    QStringList dialogs() {
        QStringList found;
        const QString windows =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(program.processId()),
                 QStringLiteral("--name"), QStringLiteral(".*")},
                10000);
        for (const QString& id : windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString type =
                run(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
            if (type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"))) found << id;
        }
        return found;
    }
};

// Two messages the copy cannot read (one's date is a number, another's id is
// empty) and a conversation whose assistant is gone: the first start copies
// everything else, gives that conversation the default assistant, and says
// in an alert how many rows were left out. A later start neither tells it
// again nor copies again.
TEST_F(OldFileEndToEnd, AFirstStartCopiesAroundDamagedRowsAndTellsOnce) {
    test::writeOldFile(documents() / "gpt.sqlite",
                       std::string(test::oldSchemaBefore209) + test::fontSizeAdded + test::oldRows +
                           "UPDATE chatMessage SET createdAt = 7 WHERE id = 'M2';"
                           "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, "
                           "isLoaded, token, conversationId, isInCloud) VALUES "
                           "('', 'user', 'no id', '2023-07-01 09:00:03.000', 0, 1, 1, 'C1', 0),"
                           "('M5', 'user', 'orphan', '2023-07-04 09:00:01.000', 0, 1, 1, 'C4', 0);"
                           "INSERT INTO chatConversation VALUES "
                           "('C4', '2023-07-04 09:00:00.000', 'P9', 0);");

    start();
    ASSERT_FALSE(waitForWindow().isEmpty()) << program.readAllStandardError().constData();
    QStringList alerts;
    EXPECT_TRUE(pollUntil([&] {
        alerts = dialogs();
        return !alerts.isEmpty();
    })) << "nothing was told\n"
        << windowsOfProgram().toStdString();
    if (!alerts.isEmpty()) {
        shootWindow(alerts.front(), QStringLiteral("old-file-rows-left-out"));
        // The alert's one button answers it.
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), alerts.front()});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(pollUntil([&] { return dialogs().isEmpty(); })) << "the alert stayed";
    }

    const auto copied = documents() / "gptv3.sqlite";
    const std::set<std::string> messages{"M1|Hallo", "M3|Moon?", "M4|x", "M5|orphan"};
    // The earlier version's conversations all belong to the default
    // assistant "1"; the one whose prompt is gone too.
    const std::set<std::string> conversations{"C1|1", "C2|1", "C3|1", "C4|1"};
    const auto messagesOf = [&] { return rowsOf(copied, "SELECT id, content FROM chatMessage"); };
    const auto conversationsOf = [&] {
        return rowsOf(copied, "SELECT id, promptId FROM chatConversation");
    };
    EXPECT_EQ(messagesOf(), messages);
    EXPECT_EQ(conversationsOf(), conversations);
    program.terminate();
    expectCleanExit();

    // A conversation deleted since does not come back with a second copy.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(copied.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM chatConversation WHERE id = 'C2'", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    start();
    ASSERT_FALSE(waitForWindow().isEmpty()) << program.readAllStandardError().constData();
    ASSERT_TRUE(pollUntil(test::panelHotKeyIsHeldElsewhere)) << "the start did not finish";
    // Only to see that nothing comes: the alert came with the panel before.
    QThread::msleep(1500);
    EXPECT_TRUE(dialogs().isEmpty()) << "told again";
    screenshot(QStringLiteral("old-file-later-start"));
    EXPECT_EQ(conversationsOf(), (std::set<std::string>{"C1|1", "C3|1", "C4|1"}));
    program.terminate();
    expectCleanExit();
}

}  // namespace
}  // namespace morlane
