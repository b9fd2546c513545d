/*
 * Lets the user edit the remembered passwords as plain text, one per line, and replaces the whole
 * list through setRememberedPasswords only when OK is pressed. The editor and OK start disabled
 * while the label says where the list is; whenRead later calls showList, which fills the editor,
 * enables both and refreshes the label. The dialog deletes itself when closed, and Cancel leaves
 * the list untouched.
 */
#include "app/password_list_dialog.h"

#include "app/remembered_passwords.h"
#include "extract/window_texts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Where the list is kept, so the user knows whether the keyring holds it.
QString placeText(const RememberedPasswords& list)
{
    // Loading and keyring have fixed texts; the file case falls through to a text that names the
    // file's path, so the user can find it.
    switch (list.place()) {
    case RememberedPasswords::Place::loading:
        return qText(window_texts::passwordsBeingRead);
    case RememberedPasswords::Place::keyring:
        return qText(window_texts::passwordsInKeyring);
    case RememberedPasswords::Place::file:
        break;
    }
    return QString::fromStdString(window_texts::passwordsInFile(list.filePath().toStdString()));
}

}  // namespace

PasswordListDialog::PasswordListDialog(QWidget* parent)
    : QDialog(parent), editor_(new QPlainTextEdit(this)), place_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("passwordList"));
    setWindowTitle(qText(window_texts::passwordListTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* hint = new QLabel(qText(window_texts::passwordListHint), this);
    editor_->setObjectName(QStringLiteral("passwordEditor"));
    place_->setObjectName(QStringLiteral("passwordPlace"));
    place_->setWordWrap(true);
    place_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    buttons_->button(QDialogButtonBox::Ok)->setText(qText(window_texts::okCaption));
    buttons_->button(QDialogButtonBox::Cancel)->setText(qText(window_texts::cancelCaption));
    // save runs before accept, so the list is replaced only on OK; the rejected path closes
    // without touching it.
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(editor_);
    layout->addWidget(place_);
    layout->addWidget(buttons_);
    resize(360, 260);

    // Right after start-up the list may still be on its way from the keyring: until it is here the
    // editor cannot be changed, so saving never replaces the list with an empty one.
    editor_->setReadOnly(true);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    // Set now as well as in showList, so until the list arrives the label tells the user it is
    // still being read.
    place_->setText(placeText(rememberedPasswordList()));
    rememberedPasswordList().whenRead(this, [this] { showList(); });
}

void PasswordListDialog::showList()
{
    editor_->setPlainText(rememberedPasswords().join(QLatin1Char('\n')));
    editor_->setReadOnly(false);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(true);
    // Refreshed because the place may have gone from loading to keyring or file while the dialog
    // waited.
    place_->setText(placeText(rememberedPasswordList()));
}

void PasswordListDialog::save()
{
    QStringList passwords;
    // passwordsFromListText decides which lines become passwords; the result replaces the whole
    // remembered list, not just the lines that changed.
    for (const std::string& password : window_texts::passwordsFromListText(editor_->toPlainText().toStdString()))
        passwords.append(QString::fromStdString(password));
    setRememberedPasswords(passwords);
}
