#pragma once

#include <QPointer>

#include "conversation/core/MarkdownScriptRunner.h"

class QWebEnginePage;

namespace morlane {

// Runs scripts in a page's main world. The engine reports neither errors
// nor results of scripts that throw, so each script runs inside a guard
// that returns either its value or what it threw.
class PageScriptRunner final : public MarkdownScriptRunner {
public:
    explicit PageScriptRunner(QWebEnginePage& page) : page_(&page) {}

    // `script` must be one expression.
    void evaluate(const std::string& script, Completion completion) override;

    static QString guarded(const std::string& script);
    static ScriptResult resultOf(const QVariant& value);

private:
    QPointer<QWebEnginePage> page_;
};

}  // namespace morlane
