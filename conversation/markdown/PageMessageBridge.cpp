#include "conversation/markdown/PageMessageBridge.h"

namespace morlane {

void PageMessageBridge::post(const QString& name, const QVariant& body) {
    std::optional<std::string> text;
    if (body.typeId() == QMetaType::QString) text = body.toString().toStdString();
    if (handler_) handler_(name.toStdString(), text);
}

}  // namespace morlane
