#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <memory>
#include <string>

#include "shell/core/AppStore.h"
#include "tests/engine/EngineFixture.h"

namespace morlane::test {

// A real chat engine behind an application-state store, for widgets that
// follow the engine's tabs. Engine work runs on virtual time; the widgets
// hear of changes through the event loop, which `settle` runs.
class ShellEngineFixture : public EngineFixture {
protected:
    void SetUp() override {
        start();
        appStore = std::make_unique<AppStore>([this] { return model; });
    }
    void TearDown() override {
        settle();
        appStore.reset();
    }

    // A new tab with the default assistant under another name.
    PageBarItem makeTab(const std::string& name, const std::string& id = makeUuidString()) {
        auto assistant = ChatAssistant::defaultAssistant(bundle);
        assistant.name = name;
        PageBarItem tab;
        tab.id = id;
        tab.prompt = assistant;
        tab.conversation = std::make_shared<ChatConversation>(assistant);
        return tab;
    }

    // Delivers what the engine published and what was deleted later.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::unique_ptr<AppStore> appStore;
};

}  // namespace morlane::test
