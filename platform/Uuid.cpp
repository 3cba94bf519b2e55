/*
 * Formats a fresh random UUID from libuuid as text, without its terminating null.
 */
#include "platform/Uuid.h"

#include <uuid/uuid.h>

namespace morlane {

std::string makeUuidString() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return std::string(text, 36);
}

}  // namespace morlane
