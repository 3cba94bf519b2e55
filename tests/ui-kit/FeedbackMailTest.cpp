#include <gtest/gtest.h>

#include <QUrlQuery>

#include "foundation/LocalizedText.h"
#include "platform/InMemoryDefaults.h"
#include "ui-kit/FeedbackMail.h"

namespace morlane {
namespace {

TEST(FeedbackMail, OneRecipientOrNoneAndTheBodyIntact) {
    struct Row {
        const char* address;
        const char* recipient;  // what a mail program reads as the To field
    };
    const Row rows[] = {
        {"", ""},
        {"feedback@example.org", "feedback@example.org"},
        {"  feedback@example.org \n", "feedback@example.org"},
        // No smuggled headers: the rest stays part of the address.
        {"a@example.org?bcc=b@example.org", "a@example.org?bcc=b@example.org"},
        {"a@example.org#x", "a@example.org#x"},
    };
    for (const auto& row : rows) {
        // Fresh settings for each row, so no address carries over.
        InMemoryDefaults settings;
        settings.set(feedbackAddressKey(), std::string(row.address));
        QUrl opened;
        EXPECT_TRUE(sendFeedbackMail(settings, [&](const QUrl& url) {
            opened = url;
            return true;
        }));
        // Parses the encoded text again, as a receiving program would. A "?" in the address must
        // arrive as %3F, and a "#" as %23, or the path would end there.
        const QUrl parsed(opened.toString(QUrl::FullyEncoded));
        EXPECT_EQ(parsed.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(parsed.path(QUrl::FullyDecoded), QString::fromUtf8(row.recipient)) << row.address;
        const QUrlQuery query(parsed);
        // Just subject and body: a bcc taken from the address would make three.
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2) << row.address;
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                  QString::fromStdString(LocalizedText::feedbackBody.value()));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                  QStringLiteral("Morlane Feedback"));
    }
}

}  // namespace
}  // namespace morlane
