/*
 * Converts the Azure settings to and from JSON bytes, using the fields listed in Coding.
 */
#include "engine/AzureOpenAISetting.h"

namespace morlane {

AzureOpenAISetting AzureOpenAISetting::decode(const Bytes& data) {
    return decodeJSON<AzureOpenAISetting>(toString(data));
}

Bytes AzureOpenAISetting::encode() const {
    return toBytes(encodeJSON(*this));
}

}  // namespace morlane
