#pragma once

#include <QPointer>
#include <QWebEngineView>
#include <vector>

#include "conversation/core/WheelRoute.h"

namespace morlane {

// The web view of a reply. Wheel events reach the page through the view's
// focus proxy (the engine's render widget); a filter there sends the ones
// the reply does not scroll itself to the widgets around the reply, so
// vertical scrolling over a reply moves the message list.
class ContentWebView final : public QWebEngineView {
    Q_OBJECT
public:
    explicit ContentWebView(QWidget* parent = nullptr);

    std::vector<ScrollDirection> directions{ScrollDirection::horizontal};

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchFocusProxy();
    void passOn(const QWheelEvent& wheel);

    QPointer<QWidget> watched_;
};

}  // namespace morlane
