#pragma once

#include <QPointer>
#include <QWebEngineScript>

#include "conversation/core/MarkdownScriptRunner.h"

class QWebEnginePage;

namespace morlane {

// Runs scripts in the world of the reply page's own scripts. The engine
// reports neither errors nor results of scripts that throw, so each script
// runs inside a guard that returns either its value or what it threw.
class PageScriptRunner final : public MarkdownScriptRunner {
public:
    // The page's own scripts and its web channel live in a world of their
    // own: the reply's content, in the page's main world, can reach neither.
    static constexpr quint32 kPageWorld = QWebEngineScript::ApplicationWorld;

    explicit PageScriptRunner(QWebEnginePage& page) : page_(&page) {}

    // `script` must be one expression.
    void evaluate(const std::string& script, Completion completion) override;

    static QString guarded(const std::string& script);
    static ScriptResult resultOf(const QVariant& value);

private:
    QPointer<QWebEnginePage> page_;
};

}  // namespace morlane
