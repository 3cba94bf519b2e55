#pragma once

#include <QString>

#include "foundation/LocalizedText.h"

namespace morlane {

// A text in the user's language, as the widgets take it.
inline QString text(const LocalizedText& localized) {
    return QString::fromStdString(localized.value());
}

}  // namespace morlane
