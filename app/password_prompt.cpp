#include "app/password_prompt.h"

#include "extract/prompt_placement.h"
#include "extract/window_texts.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Longer ones are not passwords anyone types; the archiver takes at most 4096 bytes.
constexpr int longestPassword = 1000;
constexpr int promptWidth = 360;
// Between the main window and the prompt.
constexpr int gap = 8;

}  // namespace

PasswordPrompt::PasswordPrompt(const QString& archiveName, bool afterWrongOne, int others, QWidget* parent)
    : QDialog(parent), question_(new QLabel(this)), othersWaiting_(new QLabel(this)), passwordBox_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("passwordPrompt"));
    setWindowTitle(QString::fromUtf8(window_texts::passwordPromptTitle.data()));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    // Until the user turns to it, it leaves the focus where it is: a prompt that appears while the
    // user types elsewhere would otherwise take the next keys, a password field among them.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);

    const QString fullQuestion =
        QString::fromStdString(window_texts::passwordQuestion(archiveName.toStdString(), afterWrongOne));
    question_->setWordWrap(true);
    // A name too long for two lines loses its middle, so the question never runs past the edge;
    // the whole question is the tooltip.
    const int lineRoom = promptWidth - 40;
    const QString name = question_->fontMetrics().elidedText(archiveName, Qt::ElideMiddle, lineRoom * 2 - 80);
    question_->setText(QString::fromStdString(window_texts::passwordQuestion(name.toStdString(), afterWrongOne)));
    question_->setToolTip(fullQuestion);
    othersWaiting_->setObjectName(QStringLiteral("othersWaiting"));
    setOthersWaiting(others);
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
    layout->addWidget(othersWaiting_);
    layout->addWidget(buttons);
    fitToContents();

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

QString PasswordPrompt::password() const
{
    return passwordBox_->text();
}

void PasswordPrompt::setOthersWaiting(int others)
{
    othersWaiting_->setText(QString::fromStdString(window_texts::othersWaitingText(others)));
    othersWaiting_->setVisible(others > 0);
    if (layout() != nullptr)
        fitToContents();
}

void PasswordPrompt::fitToContents()
{
    // A fixed size: nothing in it grows, and a window that cannot grow has no maximise button.
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(promptWidth) : layout()->totalSizeHint().height();
    setFixedSize(promptWidth, height);
}

void PasswordPrompt::showBeside(const QWidget* window)
{
    if (window != nullptr) {
        // QRect's right and bottom are its last pixels; the session's areas end just past them.
        const auto area = [](const QRect& r) {
            return prompt_placement::Area{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        };
        const QSize size = frameGeometry().size().expandedTo(sizeHint());
        const QScreen* where = window->screen();
        const QRect room = where != nullptr ? where->availableGeometry() : QRect();
        const prompt_placement::Point at = prompt_placement::besideMainWindow(
            area(window->frameGeometry()), size.width(), room.isValid() ? area(room) : prompt_placement::Area{}, gap);
        move(at.x, at.y);
    }
    show();
}

void PasswordPrompt::bringForward()
{
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    show();
    raise();
    activateWindow();
    passwordBox_->setFocus();
}

bool PasswordPrompt::eventFilter(QObject* watched, QEvent* event)
{
    // The user turned to the prompt: from now on it takes the keys like any window.
    if (event->type() == QEvent::MouseButtonPress && (watched == this || isAncestorOf(qobject_cast<QWidget*>(watched))))
        bringForward();
    return QDialog::eventFilter(watched, event);
}
