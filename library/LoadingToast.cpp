/*
 * A remembered flag and the shared toast's current type together decide whether lowering the wait
 * dismisses anything, since another message may have replaced the configuration meanwhile.
 */
#include "library/LoadingToast.h"

#include "ui-kit/toast/Toast.h"

namespace morlane {

void LoadingToast::set(bool loading, QWidget* over) {
    if (loading) {
        toast_.configuration() = ToastConfiguration::loading();
        toast_.present(over);
        up_ = true;
        return;
    }
    if (!up_) return;
    up_ = false;
    if (toast_.configuration().alertType == AlertToast::AlertType::loading()) toast_.dismiss();
}

}  // namespace morlane
