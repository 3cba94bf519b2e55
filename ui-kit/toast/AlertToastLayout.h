#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include "ui-kit/toast/AlertToast.h"

namespace morlane {

// Where each part of a toast goes, worked out once per toast and offered
// width. Rectangles are in the toast view's own coordinates; the view is
// `size`, with room around `card` for the shadow and the outer padding.
struct AlertToastLayout {
    QSize size;
    QRect card;
    qreal cornerRadius = 10;
    bool shadow = false;

    // The symbol, mark or spinner; empty when the type has none.
    QRect icon;

    bool hasTitle = false;
    QString titleText;
    QFont titleFont;
    QRect title;
    Qt::Alignment titleAlignment = Qt::AlignHCenter;

    bool hasSubTitle = false;
    QString subTitleText;
    QFont subTitleFont;
    QRect subTitle;
    Qt::Alignment subTitleAlignment = Qt::AlignLeft;
    // The subtitle is drawn lighter, except in the banner.
    qreal subTitleOpacity = 0.7;

    // The "Close" line of a toast dismissed by a tap (alert layout only).
    bool hasClose = false;
    QString closeText;
    QRect divider;
    QRect close;

    // `offeredWidth`: the width of the host the toast is shown over; text
    // wraps to fit it.
    static AlertToastLayout of(const AlertToast& toast, int offeredWidth);

    // The text styles the toasts use by default, from the application font.
    static QFont body();
    static QFont bodyBold();
    static QFont footnote();
    static QFont headline();
    static QFont subheadline();

    // Standard spacing and padding.
    static constexpr int padding = 16;
    static constexpr int spacing = 8;
    // The payload alert's largest size, and the HUD's least height.
    static constexpr int alertLimit = 175;
    static constexpr int hudMinHeight = 50;
    // Room for the shadow around HUD and banner cards.
    static constexpr int shadowRoom = 10;
};

// A text as the toasts show it: looked up by itself as key in the
// application's texts, shown as it stands when there is no entry.
QString toastText(const std::string& text);

}  // namespace morlane
