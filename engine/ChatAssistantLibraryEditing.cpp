// The assistant editor's local half of an update: the service has taken
// the edit (or there is no service part), now the list and the file.

#include <algorithm>

#include "engine/AssistantNoLongerExistsError.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatStore.h"
#include "store/DatabaseError.h"

namespace morlane {

std::exception_ptr ChatAssistantLibrary::storeEditedAssistant(const ChatAssistant& assistant) {
    assertMainThread();
    if (!listedAssistant(assistant.id))
        return std::make_exception_ptr(AssistantNoLongerExistsError());
    for (const auto& file : assistant.files) file->assistantId = assistant.id;
    const SaveResult saved = services_.store.saveAssistantWithFiles(assistant);
    if (!succeeded(saved)) return std::make_exception_ptr(std::get<DatabaseError>(saved));
    assistants_.update([&](auto& list) {
        const auto at = std::ranges::find_if(
            list, [&](const ChatAssistant& listed) { return listed.id == assistant.id; });
        if (at != list.end()) *at = assistant;
    });
    return nullptr;
}

}  // namespace morlane
