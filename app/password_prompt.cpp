#include "app/password_prompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Longer ones are not passwords anyone types; the archiver takes at most 4096 bytes.
constexpr int longestPassword = 1000;

}  // namespace

PasswordPrompt::PasswordPrompt(const QString& archiveName, bool afterWrongOne, QWidget* parent)
    : QDialog(parent), question_(new QLabel(this)), passwordBox_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("passwordPrompt"));
    setWindowTitle(QStringLiteral("输入密码"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    question_->setText(afterWrongOne ? QStringLiteral("密码错误，请重新输入“%1”的密码：").arg(archiveName)
                                     : QStringLiteral("“%1”需要密码，请输入：").arg(archiveName));
    question_->setWordWrap(true);
    passwordBox_->setObjectName(QStringLiteral("passwordBox"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setMaxLength(longestPassword);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(passwordBox_, &QLineEdit::textChanged, this,
            [buttons](const QString& text) { buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question_);
    layout->addWidget(passwordBox_);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

QString PasswordPrompt::password() const
{
    return passwordBox_->text();
}
