#pragma once
// The question for one archive's password: a small window that does not block the main one, so
// the pass goes on with other archives while it is open. It opens beside the main window, not over
// its label, and without taking the focus from whatever the user is typing into elsewhere; a click
// on it (or on the main window's label) lets it take the focus.

#include <QDialog>

class QLineEdit;
class QLabel;

class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    // afterWrongOne: the password given last time for this archive did not open it. others: how
    // many more archives wait for theirs.
    PasswordPrompt(const QString& archiveName, bool afterWrongOne, int others, QWidget* parent);

    QString password() const;
    QLineEdit* passwordBox() const { return passwordBox_; }
    QLabel* question() const { return question_; }
    QLabel* othersWaiting() const { return othersWaiting_; }
    void setOthersWaiting(int others);

    // Shows the prompt beside window (to its right, or left, or below, where the screen has room),
    // without activating it.
    void showBeside(const QWidget* window);
    // Lets the prompt take the focus, raises it and activates it, with the cursor in the box.
    void bringForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToContents();

    QLabel* const question_;
    QLabel* const othersWaiting_;
    QLineEdit* const passwordBox_;
};
