#include "app/password_list_dialog.h"

#include "app/remembered_passwords.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordListDialog::PasswordListDialog(QWidget* parent) : QDialog(parent), editor_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("passwordList"));
    setWindowTitle(QStringLiteral("密码列表"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* hint = new QLabel(QStringLiteral("每行一个密码，遇到加密的压缩包时按顺序尝试："), this);
    editor_->setObjectName(QStringLiteral("passwordEditor"));
    editor_->setPlainText(rememberedPasswords().join(QLatin1Char('\n')));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    resize(360, 240);
}

void PasswordListDialog::save()
{
    // A line is a password as typed: blanks around it may belong to it, only the line break does not.
    QStringList passwords = editor_->toPlainText().split(QLatin1Char('\n'));
    for (QString& password : passwords) {
        if (password.endsWith(QLatin1Char('\r')))
            password.chop(1);
    }
    setRememberedPasswords(passwords);
}
