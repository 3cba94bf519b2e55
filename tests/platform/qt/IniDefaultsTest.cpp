/*
 * Exercises IniDefaults over real files in a temporary folder. Most tests put values in through
 * one store, or as raw text through writeFile(), and then read them with a store from reopened(),
 * so that a value must survive the trip through the file. Where text does not fit the kind asked
 * for, the default carried by the key must come back. The later tests cover concurrent writers,
 * file permissions and the standard location.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QFile>
#include <QSettings>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "platform/qt/IniDefaults.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

class IniDefaultsTest : public ::testing::Test {
protected:
    // Gives the path alone; the file does not exist until a store or writeFile() makes it.
    QString file() const {
        return QString::fromStdString((folder.path() / "settings.ini").string());
    }

    // A store over the same file, as the next start of the program makes it.
    std::unique_ptr<IniDefaults> reopened() const { return std::make_unique<IniDefaults>(file()); }

    // ASSERT_TRUE needs a function returning void, and it leaves only this helper, not the test
    // that called it. The QFile closes as it goes out of scope, so the text is in the file before
    // a store opens it.
    void writeFile(const char* text) const {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }

    test::TempDir folder;
};

TEST_F(IniDefaultsTest, EveryKindKeepsItsValueAndTypeAcrossARestart) {
    struct Case {
        const char* key;
        Defaults::Value value;
    };
    // Many of these texts could be mistaken for something else in an INI file: "13" for a number,
    // "a, b,c" for a list, "@ByteArray(" for encoded data. The largest int64, 2^63 - 1, would be
    // rounded if it passed through a double, which has 53 bits of precision.
    const Case cases[] = {
        {"flag.true", true},
        {"flag.false", false},
        {"number", std::int64_t{13}},
        {"number.negative", std::int64_t{-1}},
        {"number.largest", std::numeric_limits<std::int64_t>::max()},
        {"number.smallest", std::numeric_limits<std::int64_t>::min()},
        {"real", 0.1},
        {"real.large", 1e300},
        {"real.negative", -2.5},
        {"text", std::string("openai/gpt-4")},
        {"text.empty", std::string()},
        {"text.looks.like.number", std::string("13")},
        {"text.looks.like.flag", std::string("true")},
        {"text.commas", std::string("a, b,c")},
        {"text.at.sign", std::string("@ByteArray(not data)")},
        {"text.quotes.and.lines", std::string("say \"hi\"\n; not a comment\t[x]=y")},
        {"text.unicode", std::string("Grüße, 你好 🙂")},
        {"data", Bytes{0, 1, 2, 0xff, '\n', '=', 0}},
        {"data.empty", Bytes{}},
    };
    {
        // The writer is destroyed at the end of this block, before the reader is made.
        IniDefaults writer(file());
        for (const auto& c : cases) writer.write(c.key, c.value);
    }
    auto reader = reopened();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The variant's index is used as the Kind, so the enumerators of Kind must stay in the
        // same order as the alternatives of Value.
        const auto kind = static_cast<Defaults::Kind>(c.value.index());
        const auto read = reader->read(c.key, kind);
        // Empty text and empty data must also be found here: stored but empty is not the same as
        // absent.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.value);
    }
}

TEST_F(IniDefaultsTest, AValueReadsTheSameBeforeAndAfterARestart) {
    IniDefaults defaults(file());
    const auto fontSize = defaultsKey<std::int64_t>("fontSize", 13);
    const auto pinned = defaultsKey("pinWindow", false);
    // Both values differ from their keys' defaults, 13 and false, so falling back to a default
    // would show.
    defaults.set(fontSize, std::int64_t{17});
    defaults.set(pinned, true);
    // Still in QSettings' cache with their own types here; as text later.
    EXPECT_EQ(defaults.get(fontSize), 17);
    EXPECT_TRUE(defaults.get(pinned));
    EXPECT_EQ(reopened()->get(fontSize), 17);
    EXPECT_TRUE(reopened()->get(pinned));
}

TEST_F(IniDefaultsTest, TextThatIsNotTheKindAskedForGivesTheDefault) {
    // The file spells each key with the com.veldarine.gpt. prefix, while the code asks for the
    // short name. QSettings keeps keys that have no group under [General].
    writeFile(
        "[General]\n"
        "com.veldarine.gpt.fontSize=large\n"
        "com.veldarine.gpt.pinWindow=maybe\n"
        "com.veldarine.gpt.hotCorner=2.5\n"
        "com.veldarine.gpt.server=a,b\n"
        "com.veldarine.gpt.real=nan\n");
    auto defaults = reopened();
    EXPECT_EQ(defaults->get(defaultsKey<std::int64_t>("fontSize", 13)), 13);
    EXPECT_FALSE(defaults->get(defaultsKey("pinWindow", false)));
    // 2.5 is not cut down to 2: a fraction is no integer, so the default 0 is given.
    EXPECT_EQ(defaults->get(defaultsKey<std::int64_t>("hotCorner", 0)), 0);
    // Unquoted commas read back as a list, which is no text we wrote.
    EXPECT_EQ(defaults->get(defaultsKey("server", "default")), "default");
    // Although nan is a common spelling of a double, it counts as unusable here and gives 1.5.
    EXPECT_EQ(defaults->get(defaultsKey("real", 1.5)), 1.5);
}

TEST_F(IniDefaultsTest, AHandEditedFileReadsAsTyped) {
    // Blanks round a number, a flag in capitals and a flag written as 1 are all accepted. Each
    // value differs from the default asked for below, so a rejected one would show.
    writeFile(
        "[General]\n"
        "com.veldarine.gpt.fontSize= 15 \n"
        "com.veldarine.gpt.pinWindow=TRUE\n"
        "com.veldarine.gpt.clearCache=1\n"
        "com.veldarine.gpt.server=azure_us\n");
    auto defaults = reopened();
    EXPECT_EQ(defaults->get(defaultsKey<std::int64_t>("fontSize", 13)), 15);
    EXPECT_TRUE(defaults->get(defaultsKey("pinWindow", false)));
    EXPECT_TRUE(defaults->get(defaultsKey("clearCache", false)));
    EXPECT_EQ(defaults->get(defaultsKey("server", "default")), "azure_us");
}

TEST_F(IniDefaultsTest, EachWriteReachesTheFileAtOnce) {
    // This store stays alive to the end of the test, so nothing seen below can be the work of its
    // destructor.
    IniDefaults defaults(file());
    defaults.set(defaultsKey("server", "default"), std::string("openai"));
    // Read by a QSettings of another process' making: the file itself.
    QSettings onDisk(file(), QSettings::IniFormat);
    EXPECT_EQ(onDisk.value(QStringLiteral("com.veldarine.gpt.server")).toString(),
              QStringLiteral("openai"));
    // remove() takes the full key with its prefix, unlike defaultsKey(), which is given the short
    // name.
    defaults.remove("com.veldarine.gpt.server");
    EXPECT_EQ(reopened()->get(defaultsKey("server", "default")), "default");
}

TEST_F(IniDefaultsTest, WritesFromManyThreadsAreAllKept) {
    IniDefaults defaults(file());
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. Every
        // write has its own key and value: thread 3, write 7 stores 307 under "t3.7". The default
        // -1 is none of these values, so a lost write is noticed.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                defaults.set(defaultsKey<std::int64_t>(
                                 "t" + std::to_string(t) + "." + std::to_string(i), -1),
                             std::int64_t{t * 100 + i});
        });
    }
    for (auto& writer : writers) writer.join();
    auto fresh = reopened();
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(fresh->get(defaultsKey<std::int64_t>(
                          "t" + std::to_string(t) + "." + std::to_string(i), -1)),
                      t * 100 + i);
        }
    }
}

TEST_F(IniDefaultsTest, TheFileAndItsFolderAreTheUsersAlone) {
    // Under 022 an ordinary new folder would get 0755 and a new file 0644, so the tighter modes
    // expected below cannot come from the umask. It belongs to the whole process, hence the
    // restoring at the end.
    const mode_t saved = ::umask(022);
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Drops the file type bits from st_mode and keeps the permission, set-id and sticky bits.
        return info.st_mode & 07777;
    };
    // For the first path neither the file nor its two folders exist yet. For the second both are
    // there already with wider modes, which the store has to tighten.
    const auto fresh = folder.path() / "fresh" / "morlane" / "settings.ini";
    const auto loose = folder.path() / "loose" / "settings.ini";
    std::filesystem::create_directories(loose.parent_path());
    std::filesystem::permissions(loose.parent_path(), std::filesystem::perms(0755));
    {
        QFile out(QString::fromStdString(loose.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[General]\nkept=yes\n");
    }
    std::filesystem::permissions(loose, std::filesystem::perms(0644));
    for (const auto& file : {fresh, loose}) {
        SCOPED_TRACE(file.string());
        IniDefaults settings(QString::fromStdString(file.string()));
        // The write replaces the file; the new one keeps the mode.
        settings.set(defaultsKey("fontSize", std::int64_t{13}), std::int64_t{15});
        EXPECT_EQ(modeOf(file.parent_path()), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(settings.get(defaultsKey("fontSize", std::int64_t{13})), 15);
    }
    // What the file held before stays.
    EXPECT_EQ(QSettings(QString::fromStdString(loose.string()), QSettings::IniFormat)
                  .value(QStringLiteral("kept"))
                  .toString(),
              QStringLiteral("yes"));
    ::umask(saved);
}

TEST_F(IniDefaultsTest, TheStandardFileIsUnderTheConfigFolder) {
    // In the XDG base directory rules this variable replaces ~/.config.
    test::ScopedEnv config("XDG_CONFIG_HOME", (folder.path() / "config").string());
    EXPECT_EQ(
        IniDefaults::standardFilePath(),
        QString::fromStdString((folder.path() / "config" / "morlane" / "settings.ini").string()));
}

}  // namespace
}  // namespace morlane
