#include "conversation/markdown/PageMessageBridge.h"

namespace morlane {

void PageBridgeCalls::post(const QString& name, const QVariant& body) {
    std::optional<std::string> text;
    if (body.typeId() == QMetaType::QString) text = body.toString().toStdString();
    if (handler_) handler_(name.toStdString(), text);
}

// The gadget's own meta-object calls its methods on a gadget; one without
// that function has calls made through qt_metacall, which hands them to the
// gadget this object holds. QObject still emits its own signals by their
// own numbers, so the channel, which watches signal 0 for an object's end,
// still hears of the bridge going.
const QMetaObject* PageMessageBridge::metaObject() const {
    static const QMetaObject published = [] {
        QMetaObject copy = PageBridgeCalls::staticMetaObject;
        copy.d.static_metacall = nullptr;
        return copy;
    }();
    return &published;
}

int PageMessageBridge::qt_metacall(QMetaObject::Call call, int id, void** arguments) {
    const QMetaObject& calls = PageBridgeCalls::staticMetaObject;
    if (call != QMetaObject::InvokeMetaMethod || id < 0 || id >= calls.methodCount()) return id;
    calls.d.static_metacall(reinterpret_cast<QObject*>(&calls_), call, id, arguments);
    return -1;
}

}  // namespace morlane
