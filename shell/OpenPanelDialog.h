#pragma once

#include <QFileDialog>

#include "conversation/core/OpenPanelConfiguation.h"

namespace morlane {

// The file dialog of the open panel: refuses a choice outside the
// configuration's folder limit, and stays open saying why in a message box
// that blocks this dialog alone.
class OpenPanelDialog final : public QFileDialog {
    Q_OBJECT

public:
    OpenPanelDialog(const OpenPanelConfiguation& configuration, QWidget* parent);

    void accept() override;

private:
    void refuse();

    std::optional<std::string> limit_;
};

}  // namespace morlane
