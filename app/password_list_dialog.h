#pragma once
// The remembered passwords, one per line, for the user to add to, reorder or clear. Opened from
// the window's context menu; saved when the user presses 确定.

#include <QDialog>

class QPlainTextEdit;

class PasswordListDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordListDialog(QWidget* parent);
    QPlainTextEdit* editor() const { return editor_; }

private:
    void save();
    QPlainTextEdit* const editor_;
};
