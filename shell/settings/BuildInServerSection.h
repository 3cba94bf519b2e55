#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace morlane {

class Defaults;
class NotificationCenter;
class Toast;

// The built-in AI server's host and public key, on the built-in service tab
// where the chat's "not set up" refusal leads. Checked as the client will use
// them, stored, and taken up by the chat engine at once: saving posts
// "NotificationServerSettingChanges", on which it rebuilds its client.
class BuildInServerSection final : public QWidget {
public:
    struct Services {
        Defaults& defaults;
        NotificationCenter& notifications;
        Toast& toast;
    };

    // `headingFont` matches the tab's other headings.
    BuildInServerSection(Services services, const QFont& headingFont, QWidget* parent);

    // Shows what is stored, dropping anything typed and not saved.
    void fill();
    // Stores the fields and tells the engine, or says why not and stores
    // nothing.
    void saveAction();

private:
    void layOut(const QFont& headingFont);
    QWidget* toastHost();

    Services services_;
    QLabel* heading_;
    QLineEdit* hostField_;
    QPlainTextEdit* keyField_;
    QPushButton* saveButton_;
};

}  // namespace morlane
