/*
 * Checks the upload of an icon from a local file to the stored object and its row, and the ways it
 * can stop on the way. A picture is first judged by its bytes, size and dimensions with no request
 * sent, then posted to storage under a fresh id, and only then entered as a row. The tests
 * therefore look at three things together: the outcome given to the completion, the objects and
 * rows the fake holds, and the requests it recorded. Faults and sign-in have to be arranged before
 * upload, which returns only once the task has ended.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "foundation/LocalizedText.h"
#include "hosted-backend/ImageDownload.h"
#include "hosted-backend/MorlaneIconCoding.h"
#include "hosted-backend/MorlaneIconError.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "tests/hosted-backend/IconFixture.h"

namespace morlane::test {
namespace {

class IconUploadTest : public IconFixture {
protected:
    // The one completion of an upload that must have failed, and its message.
    std::string failureOf(const Completions<MorlaneIcon>& outcome) {
        EXPECT_EQ(outcome.calls.size(), 1u);
        if (outcome.calls.empty() || outcome.calls[0].isSuccess()) return "(succeeded)";
        const auto error = outcome.calls[0].errorAs<MorlaneIconError>();
        EXPECT_TRUE(error.has_value()) << messageOf(outcome.calls[0].error());
        EXPECT_EQ(error->kind(), MorlaneIconError::Kind::fail);
        return error ? error->message() : "";
    }
    // A failed upload is recorded with its error text and gives a default icon, so the checks that
    // follow run on empty fields and not on a missing value.
    MorlaneIcon successOf(const Completions<MorlaneIcon>& outcome) {
        EXPECT_EQ(outcome.calls.size(), 1u);
        if (outcome.calls.empty()) return {};
        EXPECT_TRUE(outcome.calls[0].isSuccess()) << messageOf(outcome.calls[0].error());
        return outcome.calls[0].isSuccess() ? outcome.calls[0].value() : MorlaneIcon{};
    }
    // Counts the attempts the fake received, not the objects it kept, so an upload that was
    // refused and sent again counts as two.
    std::size_t uploads() const {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method == "POST" && r.path.starts_with("/storage/v1/object/MorlaneIcon/")) ++n;
        return n;
    }
};

// The match covers the whole text. The 4 fixes the UUID version to random, and 8, 9, A or B is
// what the standard variant allows at that place. Lower-case digits are refused.
bool isUpperCaseUuid(const std::string& text) {
    return std::regex_match(text,
                            std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                       "[0-9A-F]{12}"));
}

// An image view that keeps what it was last given.
class LastImage final : public ImageTarget {
public:
    // Ignored on purpose: shown stays empty until a real image arrives, so a wait on it cannot end
    // at the placeholder.
    void showPlaceholder(const LoadedImage&) override {}
    void showImage(const LoadedImage& image, double) override { shown = image.data; }
    std::optional<Bytes> shown;
};

TEST_F(IconUploadTest, APictureBecomesAnObjectNamedByItsIdAndARow) {
    const std::string png = pngBytes(32, 32);
    const MorlaneIcon icon = successOf(upload(file("rocket.png", png)));

    ASSERT_TRUE(isUpperCaseUuid(icon.id)) << icon.id;
    const std::string path = icon.id + ".png";
    const auto object = fake.object(FakeHostedBackend::bucket, path);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->data, png);
    EXPECT_EQ(object->contentType, "image/png");
    EXPECT_EQ(object->cacheControl, "3600");
    // Neither name sent along with the object is taken from rocket.png. Both are built on the
    // icon's id, and only the file name has the extension.
    EXPECT_EQ(object->partName, icon.id);
    EXPECT_EQ(object->fileName, path);

    EXPECT_EQ(icon.name, "rocket");
    EXPECT_EQ(icon.url, fake.address() + "/storage/v1/object/public/MorlaneIcon/" + path);
    EXPECT_TRUE(icon.isInCloud);
    // The icon's date is cut to whole milliseconds, so the clock value has to be cut in the same
    // way before the two can be equal.
    EXPECT_EQ(icon.created, std::chrono::floor<std::chrono::milliseconds>(now()));
    // The row the backend holds is the one given back.
    const auto rows = fake.rows(FakeHostedBackend::table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], toJson(icon));

    // The image loader, over the app's transport, shows the same bytes.
    ImageCache cache(temp / "cache");
    ImageLoader loader(cache, makeImageDownload(std::make_shared<CurlURLSession>()), scheduler);
    auto view = std::make_shared<LastImage>();
    loader.setImage(view, icon.url, LoadedImage{}, 1);
    // The picture comes over the network and through the scheduler, so it is not there yet when
    // setImage returns.
    pumpUntil([&] { return view->shown.has_value(); });
    EXPECT_EQ(*view->shown, toBytes(png));
}

TEST_F(IconUploadTest, PicturesThatCannotBeIconsAreRefusedBeforeAnyRequest) {
    // Zero bytes are appended to a valid small PNG, so its header and its 10 by 10 size stay good
    // and only the length can decide. The limit is 1024 * 1024 = 1048576 bytes: tooLong has one
    // byte more and is refused, justFits has exactly that many and goes up.
    std::string tooLong = pngBytes(10, 10);
    tooLong.resize(1024 * 1024 + 1, '\0');
    std::string justFits = pngBytes(10, 10);
    justFits.resize(1024 * 1024, '\0');
    const std::string notAnImage = LocalizedText::urlNotImage.value();
    const std::string tooLarge = LocalizedText::imageLessThan300.value();
    struct Case {
        const char* name;
        std::string contents;  // none: the file does not exist
        std::string message;
    };
    // The limit of 300 holds for each side on its own: 301 by 10 and 10 by 301 are both refused.
    // The formats take turns because each one stores its dimensions differently. The last case
    // shows that an .svg name does not make a picture of an HTML page.
    const Case cases[] = {
        {"missing.png", "", notAnImage},
        {"empty.png", "", notAnImage},
        {"text.png", "a text file, whatever its name says\n", notAnImage},
        {"huge.png", tooLong, LocalizedText::iconFileTooLarge.value()},
        {"wide.png", pngBytes(301, 10), tooLarge},
        {"tall.png", pngBytes(10, 301), tooLarge},
        {"photo.jpg", jpegBytes(301, 300), tooLarge},
        {"anim.gif", gifBytes(300, 301), tooLarge},
        {"still.webp", webpBytes(400, 400), tooLarge},
        // Pictures of other formats are refused for their type, not taken
        // for no picture.
        {"small.bmp", bmpBytes(16, 16), LocalizedText::iconTypeUnsupported.value()},
        {"logo.svg", svgText(16, 16), LocalizedText::iconTypeUnsupported.value()},
        {"scan.tif", std::string("II*\0\x08\0\0\0", 8), LocalizedText::iconTypeUnsupported.value()},
        {"markup.svg", "<html><body>no picture</body></html>", notAnImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing and the empty file both have empty contents in the table, so the name
        // decides: missing.png is only named and never written.
        const auto path =
            std::string(c.name) == "missing.png" ? temp / c.name : file(c.name, c.contents);
        EXPECT_EQ(failureOf(upload(path)), c.message);
    }
    // Checked after the whole table, so a request sent for any one of the refused files would show
    // here.
    EXPECT_TRUE(fake.requests().empty());

    // A folder is no picture either.
    std::filesystem::create_directory(temp / "folder.png");
    EXPECT_EQ(failureOf(upload(temp / "folder.png")), notAnImage);
    EXPECT_TRUE(fake.requests().empty());

    // The largest picture and the largest file still go up.
    successOf(upload(file("square.png", pngBytes(300, 300))));
    // Both sit exactly on a limit, 300 by 300 pixels and 1048576 bytes, which shows that the
    // limits themselves are still allowed.
    successOf(upload(file("full.png", justFits)));
    EXPECT_EQ(uploads(), 2u);
}

TEST_F(IconUploadTest, TheTypeComesFromTheBytesNotTheName) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string type;
        std::string ext;
    };
    // The first two names claim a different format from the one the bytes have, and the stored
    // type and extension follow the bytes. A JPEG is stored as jpg.
    const Case cases[] = {
        {"photo.jpg", pngBytes(20, 20), "image/png", "png"},
        {"logo.png", jpegBytes(20, 20), "image/jpeg", "jpg"},
        {"spin.GIF", gifBytes(20, 20), "image/gif", "gif"},
        {"modern.webp", webpLosslessBytes(20, 20), "image/webp", "webp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MorlaneIcon icon = successOf(upload(file(c.name, c.bytes)));
        const auto object = fake.object(FakeHostedBackend::bucket, icon.id + "." + c.ext);
        ASSERT_TRUE(object.has_value());
        EXPECT_EQ(object->contentType, c.type);
        EXPECT_EQ(object->data, c.bytes);
    }
}

TEST_F(IconUploadTest, FileNamesNeverReachAPathButStayTheRowsName) {
    struct Case {
        const char* file;
        const char* name;
    };
    // The row's name is the file name without folder and extension. A file without an extension
    // keeps its whole name, and its object still ends in .png because the bytes say so.
    const Case cases[] = {
        {"two words.png", "two words"}, {"ünï.png", "ünï"},
        {"a\"b.png", "a\"b"},           {"noext", "noext"},
        {"../escape.png", "escape"},
    };
    // The files are written below this folder, and sub/../escape.png also leads through it, so it
    // has to exist before the loop.
    std::filesystem::create_directory(temp / "sub");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = file(std::string("sub/") + c.file, pngBytes(8, 8));
        const MorlaneIcon icon = successOf(upload(path));
        EXPECT_EQ(icon.name, c.name);
        EXPECT_TRUE(fake.object(FakeHostedBackend::bucket, icon.id + ".png").has_value());
        EXPECT_EQ(icon.url,
                  fake.address() + "/storage/v1/object/public/MorlaneIcon/" + icon.id + ".png");
    }
    // Runs after all uploads and checks each recorded request against each name, so a name that
    // leaked into a later request would be found too.
    for (const auto& request : fake.requests()) {
        for (const auto& c : cases) {
            EXPECT_EQ(request.target.find(c.name), std::string::npos) << request.target;
            // Only storage bodies are searched, because the body that inserts the row has to carry
            // the name.
            if (request.path.starts_with("/storage/")) {
                EXPECT_EQ(request.body.find(c.name), std::string::npos) << c.name;
            }
        }
    }
}

TEST_F(IconUploadTest, TheSameFileTwiceGivesTwoIcons) {
    const auto path = file("rocket.png", pngBytes(16, 16));
    const MorlaneIcon first = successOf(upload(path));
    const MorlaneIcon second = successOf(upload(path));
    // The id is made anew for each upload and does not depend on the file's name or contents, so
    // the second upload cannot replace the first object.
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.url, second.url);
    EXPECT_EQ(first.name, second.name);
    EXPECT_TRUE(fake.object(FakeHostedBackend::bucket, first.id + ".png").has_value());
    EXPECT_TRUE(fake.object(FakeHostedBackend::bucket, second.id + ".png").has_value());
    EXPECT_EQ(fake.rows(FakeHostedBackend::table).size(), 2u);
}

TEST_F(IconUploadTest, ARefusedInsertFailsOnceWithTheBackendsMessage) {
    // The fault is aimed at the table's path, so the object before it is stored as usual and only
    // the insert is refused.
    fake.failNext("POST", "/rest/v1/", FakeHostedBackend::Fault::forbidden);
    EXPECT_EQ(failureOf(upload(file("rocket.png", pngBytes(16, 16)))),
              "new row violates row-level security policy");
    // The object stays without a row; nothing removes it.
    EXPECT_EQ(uploads(), 1u);
    EXPECT_TRUE(fake.rows(FakeHostedBackend::table).empty());
}

TEST_F(IconUploadTest, AFailingUploadShowsTheStatusNeverThePage) {
    fake.failNext("POST", "/storage/", FakeHostedBackend::Fault::html502);
    const std::string message = failureOf(upload(file("rocket.png", pngBytes(16, 16))));
    EXPECT_EQ(message, LocalizedText::hostedBackendUnreadableAnswer.value() + " 502");
    // The row is inserted only after the object is stored, so a failed upload leaves no row
    // pointing at nothing.
    EXPECT_TRUE(fake.rows(FakeHostedBackend::table).empty());
}

TEST_F(IconUploadTest, AnExpiredTokenIsRefreshedOnceAndTheUploadSentAgain) {
    signIn();
    // Comes after signIn, since there has to be a token before one can expire.
    fake.expireAccessTokens();
    successOf(upload(file("rocket.png", pngBytes(16, 16))));
    EXPECT_EQ(fake.count("POST", "/auth/v1/token?grant_type=refresh_token"), 1u);
    // The first attempt is turned away for its expired token and the second goes through after the
    // refresh. The row is inserted once, after the attempt that succeeded.
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(fake.rows(FakeHostedBackend::table).size(), 1u);
}

}  // namespace
}  // namespace morlane::test
