#include "ui-kit/FeedbackMail.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include "foundation/LocalizedText.h"

namespace morlane {

QUrl feedbackMailUrl(const std::string& address) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address is a path; anything that would start the query or a
    // fragment is taken as part of it, not as more headers.
    url.setPath(QString::fromStdString(address).trimmed(), QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("subject"),
        QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("Morlane Feedback"))));
    query.addQueryItem(QStringLiteral("body"),
                       QString::fromUtf8(QUrl::toPercentEncoding(
                           QString::fromStdString(LocalizedText::feedbackBody.value()))));
    url.setQuery(query);
    return url;
}

bool sendFeedbackMail(const Defaults& settings, const std::function<bool(const QUrl&)>& open) {
    const QUrl url = feedbackMailUrl(settings.get(feedbackAddressKey()));
    return open ? open(url) : QDesktopServices::openUrl(url);
}

}  // namespace morlane
