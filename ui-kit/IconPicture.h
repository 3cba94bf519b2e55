#pragma once

#include <QImage>
#include <optional>

#include "platform/Bytes.h"

namespace morlane {

// The picture of an icon's encoded bytes, shrunk (keeping its proportions) to
// no more than `side` pixels either way, since it is never drawn larger;
// none when the bytes are no image. Safe on any thread.
std::optional<QImage> decodeIconPicture(const Bytes& bytes, int side);

}  // namespace morlane
