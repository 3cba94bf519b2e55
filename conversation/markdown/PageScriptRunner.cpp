#include "conversation/markdown/PageScriptRunner.h"

#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace morlane {

QString PageScriptRunner::guarded(const std::string& script) {
    return QStringLiteral("(function () { try { const v = (") + QString::fromStdString(script) +
           QStringLiteral(
               "); return { v: v === undefined ? null : v }; } catch (e) {"
               " return { e: (e && e.name ? e.name + ': ' : '') +"
               " String(e && e.message !== undefined ? e.message : e) }; } })()");
}

ScriptResult PageScriptRunner::resultOf(const QVariant& value) {
    const QVariantMap map = value.toMap();
    if (map.contains(QStringLiteral("e"))) {
        return {{}, map.value(QStringLiteral("e")).toString().toStdString()};
    }
    if (!map.contains(QStringLiteral("v"))) return {{}, std::string("the page gave no result")};
    const QVariant v = map.value(QStringLiteral("v"));
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return {v.toDouble(), std::nullopt};
        case QMetaType::QString:
            return {v.toString().toStdString(), std::nullopt};
        case QMetaType::Bool:
            return {v.toBool(), std::nullopt};
        default:
            return {};
    }
}

void PageScriptRunner::evaluate(const std::string& script, Completion completion) {
    if (!page_) return;
    if (!completion) {
        page_->runJavaScript(guarded(script), kPageWorld);
        return;
    }
    page_->runJavaScript(guarded(script), kPageWorld,
                         [completion = std::move(completion)](const QVariant& value) {
                             completion(resultOf(value));
                         });
}

}  // namespace morlane
