/*
 * Turns the raw setting text into a URL to load or a message saying why there is none, never both.
 */
#include "conversation/webchat/WebChatAddress.h"

#include <QHostAddress>

#include "foundation/LocalizedText.h"
#include "ui-kit/LocalizedQString.h"

namespace morlane {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

WebChatAddress WebChatAddress::from(const std::string& setting) {
    const QString trimmed = QString::fromStdString(setting).trimmed();
    if (trimmed.isEmpty()) return {{}, text(LocalizedText::webChatPageMissing)};
    const QUrl url(trimmed, QUrl::StrictMode);
    // Text without a scheme, such as chat.example, parses as a path and fails on its empty host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return {{}, text(LocalizedText::invalidateUrl)};
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return {url, {}};
    if (scheme == QStringLiteral("http") && isLoopbackHost(url.host())) return {url, {}};
    return {{}, text(LocalizedText::webChatPageInsecure)};
}

}  // namespace morlane
