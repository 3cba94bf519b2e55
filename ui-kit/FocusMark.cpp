/*
 * Makes a control focusable by Tab and outlines it while it has the focus. takeFocusByTab adds a
 * FocusMarkView as the control's child; the view filters the control's events, and follow() copies
 * its size and focus state from it.
 */
#include "ui-kit/FocusMark.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

constexpr int markWidth = 2;
constexpr qreal markRadius = 4;

// A child over the whole control, drawn after it, only while the control
// has the focus; mouse events go through to the control.
class FocusMarkView final : public QWidget {
public:
    // The control is the parent and so owns the mark and deletes it.
    explicit FocusMarkView(QWidget& control) : QWidget(&control), control_(&control) {
        setObjectName(QStringLiteral("focusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nothing is filled in behind the outline, so the control stays visible through the mark.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control.installEventFilter(this);
        follow();
    }

protected:
    // Only observes: the base class returns false, so the control still receives each event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_) {
            switch (event->type()) {
                case QEvent::FocusIn:
                case QEvent::FocusOut:
                case QEvent::Resize:
                case QEvent::EnabledChange:
                    follow();
                    break;
                default:
                    break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(NamedColors::blue().color(), markWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so an inset of half its width, 1 pixel, keeps the
        // outline from being clipped.
        const qreal inset = markWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), markRadius,
                                markRadius);
    }

private:
    void follow() {
        setGeometry(control_->rect());
        setVisible(control_->hasFocus());
        // Children added to the control later would otherwise lie above the mark.
        if (isVisible()) raise();
    }

    QPointer<QWidget> control_;
};

}  // namespace

void takeFocusByTab(QWidget& control) {
    control.setFocusPolicy(Qt::TabFocus);
    // Calling this again for the same control adds no second mark. Only direct children are
    // searched, so the mark of a control nested inside does not count.
    if (!control.findChild<QWidget*>(QStringLiteral("focusMark"), Qt::FindDirectChildrenOnly))
        new FocusMarkView(control);
}

}  // namespace morlane
