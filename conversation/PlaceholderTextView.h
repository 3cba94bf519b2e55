#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace morlane {

// A multi-line text field that shows a placeholder while it is empty, in a
// hint colour that reads on the field in either scheme, and reports Return: Return and keypad Enter
// call `onReturn`, Shift+Return breaks the line, Alt+Return keeps the field's own behaviour. A
// Return that commits an input-method composition only commits. A read-only field reports nothing.
class PlaceholderTextView : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder)

public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& text);

    // Called for a Return that should send; none: Return breaks the line.
    std::function<void()> onReturn;

    // The height the text needs (margins and frame included).
    int contentHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString placeholder_;
    bool composing_ = false;
};

}  // namespace morlane
