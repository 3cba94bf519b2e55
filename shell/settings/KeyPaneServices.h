#pragma once

#include <QLabel>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/AccountSettingSave.h"

class QFormLayout;
class QPushButton;

namespace morlane {

class NotificationCenter;
class SecretStore;
class Toast;

// What a key pane works with; all outlive it.
struct KeyPaneServices {
    SecretStore& secrets;
    NotificationCenter& notifications;
    Toast& toast;
};

// The inline note a key pane shows while the desktop keyring cannot be
// reached: what to start, and the keyring's own words. Asks the store only
// what it already knows, never the keyring.
class SecretServiceNote final : public QLabel {
public:
    SecretServiceNote(SecretStore& secrets, QWidget* parent);
    void refresh();

private:
    SecretStore& secrets_;
};

// A key pane's save with its look: Save is disabled until every write has
// answered, then a success toast or an error toast with the reason over
// `pane`, and the note brought up to date. A pane gone by then is left
// alone; the writes still finish.
void runKeyPaneSave(const KeyPaneServices& services, QWidget* pane, QPushButton* saveButton,
                    SecretServiceNote* note, std::vector<SecretItemWrite> items,
                    std::string source);

// The fields' form of a key pane: labels right-aligned, fields growing.
QFormLayout* makeKeyPaneForm();
// Lays the pane out top to bottom: the intro (if any), the form, the note,
// free space, and Save at the bottom right.
void layOutKeyPane(QWidget* pane, QWidget* intro, QFormLayout* form, SecretServiceNote* note,
                   QPushButton* saveButton);

// An error toast of 3 s over `pane` for what `readFields` threw.
void showKeyPaneError(const KeyPaneServices& services, QWidget* pane, std::exception_ptr error);

}  // namespace morlane
