#include "app/password_prompt.h"

#include "extract/window_texts.h"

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
    setWindowTitle(QString::fromUtf8(window_texts::passwordPromptTitle.data()));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    question_->setText(
        QString::fromStdString(window_texts::passwordQuestion(archiveName.toStdString(), afterWrongOne)));
    question_->setWordWrap(true);
    passwordBox_->setObjectName(QStringLiteral("passwordBox"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setMaxLength(longestPassword);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(window_texts::okCaption.data()));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(window_texts::cancelCaption.data()));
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
