#pragma once
// The remembered passwords, one per line, for the user to add to, reorder or clear. Opened from
// the window's context menu; saved when the user presses 确定. It says where the list is kept (the
// keyring, or the file that stands in for one).

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

class PasswordListDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordListDialog(QWidget* parent);
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* place() const { return place_; }

private:
    void showList();
    void save();
    QPlainTextEdit* const editor_;
    QLabel* const place_;
    QDialogButtonBox* const buttons_;
};
