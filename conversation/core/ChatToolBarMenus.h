#pragma once

#include <string>
#include <vector>

namespace morlane {

// One model of a back end's menu.
struct ModelSubMenuItem {
    std::string id;    // the model identifier
    std::string name;  // its display name
};

// One back end of the model menu, with its models.
struct ModelMenuItem {
    std::string id;  // stored as the chosen back end
    std::string name;
    std::vector<ModelSubMenuItem> subItems;
};

// The fixed table of back ends and their models, in menu order.
std::vector<ModelMenuItem> makeModelMenuItems();

}  // namespace morlane
