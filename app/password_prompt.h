#pragma once
// The question for one archive's password: a small window that does not block the main one, so
// the pass goes on with other archives while it is open.

#include <QDialog>

class QLineEdit;
class QLabel;

class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    // afterWrongOne: the password given last time for this archive did not open it.
    PasswordPrompt(const QString& archiveName, bool afterWrongOne, QWidget* parent);

    QString password() const;
    QLineEdit* passwordBox() const { return passwordBox_; }
    QLabel* question() const { return question_; }

private:
    QLabel* const question_;
    QLineEdit* const passwordBox_;
};
