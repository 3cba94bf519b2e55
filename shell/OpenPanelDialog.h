#pragma once

#include <QFileDialog>

#include "conversation/core/OpenPanelConfiguation.h"

namespace morlane {

// The file dialog of the open panel: refuses a choice outside the
// configuration's folder limit, and stays open saying why.
class OpenPanelDialog final : public QFileDialog {
    Q_OBJECT

public:
    OpenPanelDialog(const OpenPanelConfiguation& configuration, QWidget* parent);

    void accept() override;

private:
    std::optional<std::string> limit_;
};

}  // namespace morlane
