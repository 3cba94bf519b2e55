#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebChannel>
#include <QWebChannelAbstractTransport>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversation/markdown/PageMessageBridge.h"

namespace morlane::test {
namespace {

// A client of the channel in this process, speaking the channel's messages
// as a page does: what it is sent, it keeps.
class RecordingTransport final : public QWebChannelAbstractTransport {
public:
    void sendMessage(const QJsonObject& message) override { sent.push_back(message); }
    void receive(const QString& message) {
        emit messageReceived(QJsonDocument::fromJson(message.toUtf8()).object(), this);
    }
    std::optional<QJsonObject> answerTo(int id) const {
        for (const QJsonObject& message : sent)
            if (message.value(QStringLiteral("id")).toInt() == id) return message;
        return std::nullopt;
    }
    std::vector<QJsonObject> sent;
};

struct Heard {
    std::string name;
    std::optional<std::string> text;
    bool operator==(const Heard&) const = default;
};

// A bridge on a channel with one client connected, as a reply page's.
struct Fixture {
    Fixture() {
        bridge = new PageMessageBridge(
            [this](std::string_view name, const auto& text) {
                heard.push_back({std::string(name), text});
            },
            channel.get());
        channel->registerObject(QStringLiteral("bridge"), bridge);
        channel->connectTo(&transport);
        transport.receive(QStringLiteral(R"j({"type":3,"id":1})j"));
        // Calls are made by the number the description gives, as a page's
        // client makes them.
        if (const auto answer = transport.answerTo(1)) {
            const QJsonObject bridge =
                answer->value(QStringLiteral("data"))[QStringLiteral("bridge")].toObject();
            for (const QJsonValue& method : bridge.value(QStringLiteral("methods")).toArray())
                if (method[0] == QStringLiteral("post")) postIndex = method[1].toInt();
        }
    }
    void post(const QString& arguments) {
        transport.receive(
            QStringLiteral(R"j({"type":6,"id":9,"object":"bridge","method":%1,"args":%2})j")
                .arg(postIndex)
                .arg(arguments));
    }

    std::vector<Heard> heard;
    std::unique_ptr<QWebChannel> channel = std::make_unique<QWebChannel>();
    RecordingTransport transport;
    QPointer<QObject> bridge;
    int postIndex = -1;
};

// The description a client gets names one call and nothing an object
// inherits: no deleteLater, destroyed, objectNameChanged or objectName.
TEST(PageMessageBridgeTest, TheChannelDescribesOnlyPost) {
    Fixture f;
    const auto answer = f.transport.answerTo(1);
    ASSERT_TRUE(answer);
    const QJsonObject objects = answer->value(QStringLiteral("data")).toObject();
    EXPECT_EQ(objects.keys().join(u' ').toStdString(), "bridge");
    const QJsonObject bridge = objects.value(QStringLiteral("bridge")).toObject();
    std::vector<std::string> methods;
    for (const QJsonValue& method : bridge.value(QStringLiteral("methods")).toArray())
        methods.push_back(method[0].toString().toStdString());
    EXPECT_EQ(methods, (std::vector<std::string>{"post", "post(QString,QVariant)"}));
    EXPECT_TRUE(bridge.value(QStringLiteral("signals")).toArray().isEmpty());
    EXPECT_TRUE(bridge.value(QStringLiteral("properties")).toArray().isEmpty());
    EXPECT_TRUE(bridge.value(QStringLiteral("enums")).toObject().isEmpty());
}

// A message's body is handed on when it is text, and as no text otherwise.
TEST(PageMessageBridgeTest, PostHandsOnTheNameAndAnyText) {
    const struct {
        const char* arguments;
        Heard heard;
    } cases[] = {
        {R"j(["mdContentDidResize", "mdContentDidResize"])j",
         {"mdContentDidResize", "mdContentDidResize"}},
        {R"j(["mdRemoteImageWanted", "https://example.com/a.png"])j",
         {"mdRemoteImageWanted", "https://example.com/a.png"}},
        {R"j(["mdPreviewDidChanged", ""])j", {"mdPreviewDidChanged", ""}},
        {R"j(["mdImageDidLoaded", null])j", {"mdImageDidLoaded", std::nullopt}},
        {R"j(["mdImageDidLoaded", 12])j", {"mdImageDidLoaded", std::nullopt}},
        {R"j(["mdImageDidLoaded", {"a": "b"}])j", {"mdImageDidLoaded", std::nullopt}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.post(QString::fromUtf8(c.arguments));
        EXPECT_EQ(f.heard, std::vector<Heard>{c.heard}) << c.arguments;
    }
}

// Whatever a client asks for beyond post, by number or by name, finds
// nothing: the bridge stays, unrenamed, hears nothing, and still carries
// the next message.
TEST(PageMessageBridgeTest, NothingButPostCanBeCalledSetOrListenedTo) {
    Fixture f;
    const char* requests[] = {
        R"j({"type":6,"id":9,"object":"bridge","method":"deleteLater","args":[]})j",
        R"j({"type":6,"id":9,"object":"bridge","method":"deleteLater()","args":[]})j",
        R"j({"type":6,"id":9,"object":"bridge","method":"destroyed","args":[]})j",
        R"j({"type":6,"id":9,"object":"bridge","method":"objectNameChanged","args":["x"]})j",
        R"j({"type":6,"id":9,"object":"bridge","method":"setObjectName","args":["taken"]})j",
        R"j({"type":9,"object":"bridge","property":0,"value":"taken"})j",
        R"j({"type":9,"object":"bridge","property":"objectName","value":"taken"})j",
        R"j({"type":7,"object":"bridge","signal":1})j",
        R"j({"type":7,"object":"bridge","signal":2})j",
    };
    for (const char* request : requests) f.transport.receive(QString::fromUtf8(request));
    for (int method = 1; method < 12; ++method)
        f.transport.receive(
            QStringLiteral(R"j({"type":6,"id":9,"object":"bridge","method":%1,"args":[]})j")
                .arg(method));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(f.bridge.isNull());
    EXPECT_EQ(f.bridge->objectName().toStdString(), "");
    EXPECT_TRUE(f.heard.empty());
    EXPECT_FALSE(QMetaObject::invokeMethod(f.bridge, "deleteLater"));
    f.post(QStringLiteral(R"j(["mdImageDidLoaded", "mdImageDidLoaded"])j"));
    EXPECT_EQ(f.heard, (std::vector<Heard>{{"mdImageDidLoaded", "mdImageDidLoaded"}}));
}

// The channel learns of a bridge that goes before it, even with a client
// listening to the bridge: it is no longer listed, and a later call finds
// no object instead of a freed one.
TEST(PageMessageBridgeTest, ABridgeThatGoesFirstIsForgotten) {
    Fixture f;
    f.transport.receive(QStringLiteral(R"j({"type":7,"object":"bridge","signal":0})j"));
    delete f.bridge.data();
    EXPECT_TRUE(f.channel->registeredObjects().isEmpty());
    f.post(QStringLiteral(R"j(["mdImageDidLoaded", "x"])j"));
    EXPECT_TRUE(f.heard.empty());
}

}  // namespace
}  // namespace morlane::test
