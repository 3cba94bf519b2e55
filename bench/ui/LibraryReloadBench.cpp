// The assistant editor's lists at 500 items: the strip of assistants and the
// icon grid, each given a new list and painted, as the engine's reload does
// it. Main-thread time per reload (target: under 16 ms each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <string>
#include <vector>

#include "bench/support/QtBenchMain.h"
#include "library/ChatPromptItemsView.h"
#include "library/IconGrid.h"
#include "library/IconListModel.h"
#include "library/IconPixmaps.h"
#include "store/BundleTexts.h"

namespace morlane {
namespace {

constexpr int kItems = 500;

class NoBundleTexts final : public BundleTexts {
public:
    std::string localizedText(std::string_view, std::string_view english) const override {
        return std::string(english);
    }
    std::optional<std::string> resourceUrl(std::string_view name,
                                           std::string_view type) const override {
        return "file:///bundle/" + std::string(name) + "." + std::string(type);
    }
};

std::vector<ChatAssistant> assistants(int generation) {
    std::vector<ChatAssistant> list;
    for (int i = 0; i < kItems; ++i) {
        ChatAssistant a;
        // Appended rather than added: GCC 12 warns falsely about
        // "literal" + std::string in optimised builds.
        a.id = std::string("a").append(std::to_string(i));
        a.name = std::string("Assistant number ").append(std::to_string(i * 7 + generation));
        a.tabIconId = std::string("icon-").append(std::to_string(i % 40));
        list.push_back(std::move(a));
    }
    return list;
}

std::vector<MorlaneIcon> icons(int generation) {
    std::vector<MorlaneIcon> list;
    for (int i = 0; i < kItems; ++i) {
        MorlaneIcon icon;
        icon.id = std::string("icon-")
                      .append(std::to_string(i))
                      .append("-")
                      .append(std::to_string(generation));
        icon.url = std::string("https://cdn.example/").append(icon.id).append(".png");
        list.push_back(std::move(icon));
    }
    return list;
}

// A new list of 500 assistants, then the strip painted as it shows it.
void stripReload(benchmark::State& state) {
    NoBundleTexts bundle;
    ChatPromptItemsView strip(bundle, nullptr, nullptr);
    strip.resize(480, ChatPromptItemsView::kHeight);
    strip.show();
    QPixmap canvas(strip.size());
    const std::vector<std::vector<ChatAssistant>> lists = {assistants(0), assistants(1)};
    int i = 0;
    for (auto _ : state) {
        strip.setItems(lists[static_cast<std::size_t>(i++ % 2)]);
        strip.render(&canvas);
        QApplication::processEvents();
    }
}
BENCHMARK(stripReload)->Unit(benchmark::kMillisecond);

// A new list of 500 icons, then the grid laid out and painted.
void gridReload(benchmark::State& state) {
    IconPixmaps pixmaps(nullptr, 22);
    IconListModel model;
    QListView grid;
    setUpIconGrid(grid, model, pixmaps);
    grid.resize(420, 120);
    grid.show();
    QPixmap canvas(grid.size());
    const std::vector<std::vector<MorlaneIcon>> lists = {icons(0), icons(1)};
    int i = 0;
    for (auto _ : state) {
        model.setIcons(lists[static_cast<std::size_t>(i++ % 2)]);
        grid.render(&canvas);
        QApplication::processEvents();
    }
}
BENCHMARK(gridReload)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    return morlane::runQtBenchmarks(argc, argv);
}
