#include "conversation/markdown/PageMessageBridge.h"

#include <QEvent>

namespace morlane {

bool PageMessageBridge::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete) return true;
    return QObject::event(event);
}

void PageMessageBridge::post(const QString& name, const QVariant& body) {
    std::optional<std::string> text;
    if (body.typeId() == QMetaType::QString) text = body.toString().toStdString();
    if (handler_) handler_(name.toStdString(), text);
}

}  // namespace morlane
