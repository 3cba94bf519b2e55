#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversation/ThumbnailGenerator.h"
#include "platform/FileUrl.h"
#include "platform/qt/QtScheduler.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/conversation/ThumbnailFixtures.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

constexpr ThumbnailTypes kChipTypes = ThumbnailType::icon | ThumbnailType::lowQualityThumbnail;

enum class Expect { thumbnail, icon, error };

struct FileCase {
    const char* name;
    std::function<QByteArray()> contents;  // none: the file is missing
    Expect expect;
    // For pictures: the shape the thumbnail must have.
    enum Shape { any, wide, tall } shape = any;
};

class ThumbnailGeneratorTest : public ::testing::Test {
protected:
    std::string urlOf(const FileCase& file) {
        const auto path = folder / file.name;
        if (file.contents) writeFile(path, file.contents());
        return fileUrlFromPath(path);
    }

    // Runs one request and waits for its answer; records whether it came on
    // the main thread.
    std::optional<ThumbnailResult> run(const std::string& url, QSizeF size = {64, 64},
                                       ThumbnailTypes types = kChipTypes) {
        std::optional<ThumbnailResult> answer;
        generator.request(url, size, types, [&](const ThumbnailResult& result) {
            answeredOnMainThread = QThread::currentThread() == qApp->thread();
            answer = result;
        });
        if (!waitUntil([&] { return answer.has_value(); }, 20000)) return std::nullopt;
        return answer;
    }

    TempDir folder;
    QtScheduler scheduler;
    ThumbnailGenerator generator{scheduler, [] { return 2.0; }};
    bool answeredOnMainThread = false;
};

TEST_F(ThumbnailGeneratorTest, RealFilesGiveAThumbnailTheirTypesIconOrAnError) {
    const std::vector<FileCase> cases = {
        {"turned.jpg",
         [] {
             return jpegTurnedQuarter({400, 200});
         },
         Expect::thumbnail, FileCase::tall},
        {"wide.png",
         [] {
             return encodedImage({300, 100}, "PNG");
         },
         Expect::thumbnail, FileCase::wide},
        {"page.pdf", onePagePdf, Expect::thumbnail, FileCase::tall},
        {"notes.txt", [] { return QByteArray("plain words\n"); }, Expect::icon},
        {"blob.zzqx", [] { return QByteArray("\x01\x02\x03\x04 no known type"); }, Expect::icon},
        {"missing.png", nullptr, Expect::error},
        {"truncated.jpg",
         [] {
             return encodedImage({400, 300}, "JPEG").left(120);
         },
         Expect::error},
        {"huge.png",
         [] {
             return pngHeaderOnly({30000, 30000});
         },
         Expect::error},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        const auto answer = run(urlOf(file));
        ASSERT_TRUE(answer.has_value()) << "no answer";
        EXPECT_TRUE(answeredOnMainThread);
        switch (file.expect) {
            case Expect::thumbnail:
                ASSERT_FALSE(answer->error.has_value()) << *answer->error;
                EXPECT_FALSE(answer->isIcon);
                // 64 points at a pixel ratio of 2.
                EXPECT_LE(std::max(answer->image.width(), answer->image.height()), 128);
                EXPECT_GE(std::max(answer->image.width(), answer->image.height()), 127);
                if (file.shape == FileCase::tall) {
                    EXPECT_GT(answer->image.height(), answer->image.width());
                }
                if (file.shape == FileCase::wide) {
                    EXPECT_GT(answer->image.width(), answer->image.height());
                }
                break;
            case Expect::icon:
                ASSERT_FALSE(answer->error.has_value()) << *answer->error;
                EXPECT_TRUE(answer->isIcon);
                EXPECT_FALSE(answer->image.isNull());
                break;
            case Expect::error:
                EXPECT_TRUE(answer->error.has_value());
                EXPECT_TRUE(answer->image.isNull());
                break;
        }
    }
}

TEST_F(ThumbnailGeneratorTest, ThePdfThumbnailShowsThePagesContent) {
    const auto answer = run(urlOf({"page.pdf", onePagePdf, Expect::thumbnail}), {100, 100});
    ASSERT_TRUE(answer && !answer->error);
    // The red band across the top of the page, white below it.
    const QColor top = answer->image.pixelColor(answer->image.width() / 2, 2);
    const QColor lower =
        answer->image.pixelColor(answer->image.width() / 2, answer->image.height() * 3 / 4);
    EXPECT_GT(top.red(), 150);
    EXPECT_LT(top.green(), 100);
    EXPECT_GT(lower.green(), 200);
}

TEST_F(ThumbnailGeneratorTest, OnlyLocalFilesAreRead) {
    for (const std::string url : {"https://example.invalid/a.png", "ftp://host/a.pdf"}) {
        const auto answer = run(url);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->error.has_value()) << url;
        EXPECT_TRUE(answeredOnMainThread);
    }
}

TEST_F(ThumbnailGeneratorTest, OnlyTheIconWhenNoPictureIsAskedFor) {
    const auto answer = run(urlOf({"wide.png",
                                   [] {
                                       return encodedImage({300, 100}, "PNG");
                                   },
                                   Expect::icon}),
                            {32, 32}, static_cast<ThumbnailTypes>(ThumbnailType::icon));
    ASSERT_TRUE(answer && !answer->error);
    EXPECT_TRUE(answer->isIcon);
}

TEST_F(ThumbnailGeneratorTest, TwentyFilesNeverRunMoreThanFiveAtOnce) {
    std::vector<std::string> urls;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "image" + std::to_string(i) + ".jpg";
        urls.push_back(urlOf({name.c_str(),
                              [] {
                                  return encodedImage({1600, 1200}, "JPEG");
                              },
                              Expect::thumbnail}));
    }
    std::map<int, ThumbnailResult> answers;
    std::size_t mostRunning = 0;
    bool allOnMainThread = true;
    for (int i = 0; i < 20; ++i) {
        generator.request(urls[i], {48, 48}, kChipTypes, [&, i](const ThumbnailResult& result) {
            allOnMainThread &= QThread::currentThread() == qApp->thread();
            answers[i] = result;
        });
    }
    ASSERT_TRUE(waitUntil([&] {
        mostRunning = std::max(mostRunning, generator.requestQueue().runningOperationCount());
        return answers.size() == 20;
    }));
    EXPECT_TRUE(allOnMainThread);
    EXPECT_LE(mostRunning, ThumbnailGenerator::kConcurrentRequests);
    EXPECT_GT(mostRunning, 1u) << "requests ran one by one";
    for (const auto& [index, result] : answers) EXPECT_FALSE(result.error) << index;
}

TEST_F(ThumbnailGeneratorTest, ACancelledWaitingRequestNeverReadsItsFile) {
    std::vector<std::shared_ptr<AsyncBlockOperation>> operations;
    int answered = 0;
    const auto url = urlOf({"a.png",
                            [] {
                                return encodedImage({64, 64}, "PNG");
                            },
                            Expect::thumbnail});
    for (int i = 0; i < 7; ++i)
        operations.push_back(generator.request(url, {32, 32}, kChipTypes,
                                               [&](const ThumbnailResult&) { ++answered; }));
    // Still waiting: the queue starts its operations at the next turn.
    operations[6]->cancel();
    ASSERT_TRUE(waitUntil([&] { return generator.requestQueue().operationCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 6);
}

}  // namespace
}  // namespace morlane::test
