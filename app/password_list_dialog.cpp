#include "app/password_list_dialog.h"

#include "app/remembered_passwords.h"
#include "extract/window_texts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordListDialog::PasswordListDialog(QWidget* parent) : QDialog(parent), editor_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("passwordList"));
    setWindowTitle(QString::fromUtf8(window_texts::passwordListTitle.data()));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* hint = new QLabel(QString::fromUtf8(window_texts::passwordListHint.data()), this);
    editor_->setObjectName(QStringLiteral("passwordEditor"));
    editor_->setPlainText(rememberedPasswords().join(QLatin1Char('\n')));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(window_texts::okCaption.data()));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(window_texts::cancelCaption.data()));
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
    QStringList passwords;
    for (const std::string& password : window_texts::passwordsFromListText(editor_->toPlainText().toStdString()))
        passwords.append(QString::fromStdString(password));
    setRememberedPasswords(passwords);
}
