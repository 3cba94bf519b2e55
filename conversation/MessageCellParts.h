#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/GrowingTextCount.h"
#include "platform/Cancellable.h"

class QFont;
class QIcon;
class QLabel;
class QToolButton;
class QWidget;

namespace morlane {

class Scheduler;

// Pieces both message cells are made of.

// A symbol by its system name, as the desktop's icon theme draws it (the
// freedesktop icon of the same meaning), else the bundled picture in the
// text colour.
QIcon desktopSymbol(std::string_view symbol);

// A flat footer button showing a symbol, with its tooltip.
QToolButton* makeFooterButton(const char* objectName, std::string_view symbol,
                              const QString& toolTip);
QLabel* makeLabel(const char* objectName);

// The font sizes of a cell, from the font-size setting s (pixels): text s,
// name s + 1 medium, time s - 1, buttons s - 2 bold, token count s - 2.
void setPixelFont(QWidget& widget, int pixelSize, int weight = 400, bool bold = false);

// Puts `text` on the clipboard, shows a checkmark on `button` and brings the
// copy symbol back a second later (each click its own restore; none once the
// button has gone).
void copyWithFeedback(const QString& text, QToolButton& button, Scheduler& scheduler,
                      std::vector<Cancellable>& restores);

// User-perceived characters (grapheme clusters) of `text`.
int characterCount(const QString& text);

// Counts the characters of a text that grows at its end, as a streamed reply
// does at every frame. A character ends for good after a line feed, or
// between two ASCII characters (other than a carriage return and its line
// feed); the text up to such a point is counted once.
class CharacterCounter {
public:
    CharacterCounter();
    int count(const std::string& text);

private:
    GrowingTextCount count_;
};

}  // namespace morlane
