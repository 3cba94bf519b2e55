/*
 * Sends rows and files through the service to a fake backend on loopback, then compares what the
 * caller receives with what the fake holds. Rows travel as plain Json or as IconRow, whose Coding
 * specialization ties members to keys. Files are checked in the fake's store and again through an
 * ordinary HTTP client. SetUp starts the service with nobody signed in, so a test that expects a
 * bearer token has to call signIn first.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/hosted-backend/BackendFixture.h"

namespace morlane {

// A row of the icon table as a record with a key table of its own.
struct IconRow {
    std::string id;
    std::string name;
    std::string url;
    bool isInCloud = false;
    // Lets the tests compare whole rows, and vectors of rows, with EXPECT_EQ.
    bool operator==(const IconRow&) const = default;
};

template <>
struct Coding<IconRow> {
    // The test that compares a stored row's exact text expects the keys in this order, so a change
    // here must be made there too.
    static constexpr auto fields =
        std::make_tuple(field("id", &IconRow::id), field("name", &IconRow::name),
                        field("url", &IconRow::url), field("isInCloud", &IconRow::isInCloud));
};

namespace test {
namespace {

class BackendDataTest : public BackendFixture {
protected:
    void SetUp() override { start(); }

    // Uploads one file and waits for the outcome; null means success. The file name serves as the
    // path too, so a second upload under the same name meets the first.
    std::exception_ptr upload(const std::string& fileName, const std::string& partName,
                              const std::string& contentType, const std::string& data) {
        // The callback writes into this object through a captured pointer, so it has to stay alive
        // until wait has seen the result.
        AwaitedDone done;
        service->upload({.bucket = FakeHostedBackend::bucket,
                         .path = fileName,
                         .partName = partName,
                         .fileName = fileName,
                         .contentType = contentType,
                         .cacheControl = "3600",
                         .data = toBytes(data)},
                        done.done());
        return wait(done);
    }
    // Collects the authorization headers of row requests in the order the fake saw them. The path
    // test keeps the POST that signs in out of the list, and a request without the header shows up
    // as an empty string.
    std::vector<std::string> bearers(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& r : fake.requests())
            if (r.method == method && r.path.starts_with("/rest/v1/"))
                out.push_back(r.header("authorization"));
        return out;
    }
};

TEST_F(BackendDataTest, InsertGivesTheStoredRowAndSelectListsRowsInOrder) {
    Awaited<Json> empty;
    service->selectRows(FakeHostedBackend::table, empty.completion());
    ASSERT_TRUE(wait(empty).isSuccess());
    // An empty table is an empty array, not null and not an error.
    EXPECT_EQ(empty.result->value(), Json::array());

    // The names are not in alphabetical order, so the listing below shows that rows come back in
    // the order of insertion and not sorted by name.
    for (const std::string name : {"rocket", "comet"}) {
        Awaited<Json> stored;
        service->insertRow(FakeHostedBackend::table,
                           Json{{"id", name + "-id"}, {"name", name}, {"isInCloud", true}},
                           stored.completion());
        ASSERT_TRUE(wait(stored).isSuccess()) << messageOf(stored.result->error());
        EXPECT_EQ(stored.result->value(),
                  (Json{{"id", name + "-id"}, {"name", name}, {"isInCloud", true}}));
    }
    Awaited<Json> listed;
    service->selectRows(FakeHostedBackend::table, listed.completion());
    ASSERT_TRUE(wait(listed).isSuccess());
    // Checked before the indexing below, which needs two rows.
    ASSERT_EQ(listed.result->value().size(), 2u);
    EXPECT_EQ(listed.result->value()[0]["name"], "rocket");
    EXPECT_EQ(listed.result->value()[1]["name"], "comet");
    // Nobody signed in: anonymous, with the key only.
    EXPECT_EQ(bearers("POST"), (std::vector<std::string>{"", ""}));
}

TEST_F(BackendDataTest, RecordsGoThroughTheirKeyTablesAndCarryTheSignedInBearer) {
    signIn();
    // Gives each of the four fields a value of its own, so a member tied to the wrong key would
    // show in the comparisons.
    const IconRow row{"A1B2", "rocket", "https://cdn.example.net/rocket.png", true};
    Awaited<IconRow> stored;
    service->insert<IconRow>(FakeHostedBackend::table, row, stored.completion());
    ASSERT_TRUE(wait(stored).isSuccess()) << messageOf(stored.result->error());
    EXPECT_EQ(stored.result->value(), row);
    // Compares the text itself, which pins the key names, their order and the boolean staying a
    // boolean. Comparing decoded records would miss a key that is wrong in the same way in both
    // directions.
    EXPECT_EQ(
        fake.rows(FakeHostedBackend::table).front().dump(),
        R"({"id":"A1B2","name":"rocket","url":"https://cdn.example.net/rocket.png","isInCloud":true})");

    Awaited<std::vector<IconRow>> listed;
    service->select<IconRow>(FakeHostedBackend::table, listed.completion());
    ASSERT_TRUE(wait(listed).isSuccess());
    EXPECT_EQ(listed.result->value(), std::vector<IconRow>{row});
    // One bearer is expected although signing in also posted, because bearers() looks at row paths
    // alone.
    EXPECT_EQ(bearers("POST"), std::vector<std::string>{"Bearer " + keptSession()->accessToken});
}

TEST_F(BackendDataTest, RowFailuresShowTheBackendsMessage) {
    Awaited<Json> missing;
    service->selectRows("NoSuchTable", missing.completion());
    EXPECT_EQ(messageOf(wait(missing).error()), "The table does not exist");

    // A table name cannot reach another path.
    Awaited<Json> climbing;
    service->selectRows("../../auth/v1/logout", climbing.completion());
    EXPECT_FALSE(wait(climbing).isSuccess());
    // Counts both methods, since a select that climbed out of its path need not arrive as a POST.
    EXPECT_EQ(fake.count("POST", "/auth/v1/logout") + fake.count("GET", "/auth/v1/logout"), 0u);

    // A row that does not decode as the record is the record's decoding error.
    Awaited<Json> odd;
    // A plain Json insert is not held against IconRow, so this row, with a number as its id and
    // the other keys missing, is stored without complaint. The mismatch comes to light when select
    // decodes it.
    service->insertRow(FakeHostedBackend::table, Json{{"id", 7}}, odd.completion());
    ASSERT_TRUE(wait(odd).isSuccess());
    Awaited<std::vector<IconRow>> typed;
    service->select<IconRow>(FakeHostedBackend::table, typed.completion());
    EXPECT_TRUE(wait(typed).errorAs<DecodingError>().has_value());
}

TEST_F(BackendDataTest, UploadsWithContentTypeAndCacheControlAndServesThePublicCopy) {
    // The content type is handed over as "png" and must arrive in just that form, with no media
    // type put in its place.
    ASSERT_EQ(upload("rocket.png", "rocket", "png", "\x89PNG fake bytes"), nullptr);
    const auto object = fake.object(FakeHostedBackend::bucket, "rocket.png");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->data, "\x89PNG fake bytes");
    EXPECT_EQ(object->contentType, "png");
    EXPECT_EQ(object->cacheControl, "3600");
    EXPECT_EQ(object->partName, "rocket");
    EXPECT_EQ(object->fileName, "rocket.png");

    const std::string address = service->publicAddress(FakeHostedBackend::bucket, "rocket.png");
    EXPECT_EQ(address, fake.address() + "/storage/v1/object/public/MorlaneIcon/rocket.png");
    httplib::Client anyone(fake.address());
    // The client already knows the host, so the address is cut down to its path. It is given
    // neither the public key nor a bearer token, which shows that the public copy needs neither.
    const auto served = anyone.Get(address.substr(fake.address().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, "\x89PNG fake bytes");
    EXPECT_EQ(served->get_header_value("Content-Type"), "png");
    // The upload gave the bare number 3600; the public copy is served with it as a max-age
    // directive.
    EXPECT_EQ(served->get_header_value("Cache-Control"), "max-age=3600");

    // A taken path is refused, never overwritten.
    EXPECT_EQ(messageOf(upload("rocket.png", "rocket", "png", "other")),
              "The resource already exists");
    // The refused upload carried other bytes, so finding the first ones shows that nothing was
    // replaced.
    EXPECT_EQ(fake.object(FakeHostedBackend::bucket, "rocket.png")->data, "\x89PNG fake bytes");
}

TEST_F(BackendDataTest, AFileWithoutExtensionHasNoContentType) {
    // An empty content type must stay empty and not turn into some default.
    ASSERT_EQ(upload("README", "README", "", "text"), nullptr);
    const auto object = fake.object(FakeHostedBackend::bucket, "README");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->contentType, "");
    EXPECT_EQ(object->fileName, "README");
}

}  // namespace
}  // namespace test
}  // namespace morlane
