#include "app/main_window.h"

#include "app/application_wake.h"
#include "app/password_list_dialog.h"
#include "app/password_prompt.h"
#include "app/record_window.h"
#include "extract/folder_choice.h"
#include "extract/window_texts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Between the label's text and the window's edge, on either side.
constexpr int labelTextMargin = 8;

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Control>
Control* makeControl(QWidget* window, const char* name, const QRect& place)
{
    auto* control = new Control(window);
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(place);
    return control;
}

QPushButton* makeButton(QWidget* window, const char* name, std::string_view caption, const QRect& place)
{
    auto* button = makeControl<QPushButton>(window, name, place);
    button->setText(qText(caption));
    return button;
}

}  // namespace

mainWindow::mainWindow(DialogAccess& dialogs, QWidget* parent) : mainWindow(dialogs, nullptr, parent) {}

mainWindow::mainWindow(DialogAccess& dialogs, FolderPicker& picker, QWidget* parent)
    : mainWindow(dialogs, &picker, parent)
{
}

mainWindow::mainWindow(DialogAccess& dialogs, FolderPicker* picker, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      编辑框1(makeControl<QLineEdit>(this, "编辑框1", QRect(8, 8, 264, 32))),
      按钮1(makeButton(this, "按钮1", window_texts::chooseFolderCaption, QRect(280, 8, 88, 32))),
      按钮2(makeButton(this, "按钮2", window_texts::startCaption, QRect(280, 48, 88, 32))),
      按钮3(makeButton(this, "按钮3", window_texts::stopCaption, QRect(280, 88, 88, 32))),
      标签1(makeControl<QLabel>(this, "标签1", QRect(0, 56, 280, 56))), 时钟1(new CheckTimer(this)),
      ZIP压缩1(new ZipComponent(this)), dialogs_(dialogs), picker_(picker), link_(wakeThroughTheApplication),
      intoOwnFolder_(new QAction(qText(window_texts::ownFolderItem), this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(qText(window_texts::windowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/icons/autoextract.svg")));
    setFixedSize(clientWidth, clientHeight);
    // The place a window has before it is shown; showCentred() moves it to the screen's middle.
    move(50, 50);

    编辑框1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    标签1->setAlignment(Qt::AlignCenter);
    标签1->setWordWrap(false);
    标签1->setCursor(Qt::PointingHandCursor);
    标签1->installEventFilter(this);
    showStatus({});
    auto* showRecord = new QAction(qText(window_texts::showRecordItem), this);
    connect(showRecord, &QAction::triggered, this, &mainWindow::openRecord);
    addAction(showRecord);
    auto* editPasswords = new QAction(qText(window_texts::editPasswordsItem), this);
    connect(editPasswords, &QAction::triggered, this, &mainWindow::openPasswordList);
    addAction(editPasswords);
    intoOwnFolder_->setObjectName(QStringLiteral("intoOwnFolder"));
    intoOwnFolder_->setCheckable(true);
    connect(intoOwnFolder_, &QAction::toggled, this, [this](bool on) {
        link_.extractIntoOwnFolder(on);
        emit extractIntoOwnFolderChosen(on);
    });
    addAction(intoOwnFolder_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    时钟1->setObjectName(QStringLiteral("时钟1"));
    ZIP压缩1->setObjectName(QStringLiteral("ZIP压缩1"));

    connect(按钮1, &QPushButton::clicked, this, &mainWindow::chooseFolder);
    connect(按钮2, &QPushButton::clicked, this, [this] { link_.start(编辑框1->text().toStdString()); });
    // Enter in the box is what the user means after typing a folder; while it is watched the link
    // turns it away as it does 按钮2.
    connect(编辑框1, &QLineEdit::returnPressed, this, [this] { link_.start(编辑框1->text().toStdString()); });
    connect(按钮3, &QPushButton::clicked, this, [this] { link_.stop(); });
    connect(时钟1, &CheckTimer::tick, this, [this] { link_.tick(); });
}

mainWindow::~mainWindow()
{
    beginDestruction();
}

void mainWindow::showCentred()
{
    if (const QScreen* where = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));
    show();
}

void mainWindow::chooseFolder()
{
    const std::string title(window_texts::pickerTitle);
    const std::string folder = picker_ != nullptr ? picker_->pickFolder(title, pickerStartFolder().toStdString())
                                                  : dialogs_.browseForFolder(title);
    // A cancelled picker answers "": the box keeps the folder it named, which may be the one watched.
    if (!folder.empty())
        编辑框1->setText(QString::fromStdString(folder));
}

QString mainWindow::pickerStartFolder() const
{
    const std::string nearest = nearestExistingFolder(编辑框1->text().toStdString());
    return nearest.empty() ? QDir::homePath() : QString::fromStdString(nearest);
}

void mainWindow::statusChanged(const SessionStatus& status)
{
    showStatus(status);
    if (notices_)
        notices_->statusChanged(status);
}

void mainWindow::passEnded(const PassResult& result)
{
    if (notices_)
        notices_->passEnded(result);
}

void mainWindow::tellBatchesThrough(Notifier& notifier, std::function<bool()> windowActive)
{
    if (!windowActive)
        windowActive = [] { return QApplication::activeWindow() != nullptr; };
    notices_ = std::make_unique<BatchNotices>(notifier, std::move(windowActive));
}

void mainWindow::noticeClicked(NoticeClick click)
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    switch (click) {
    case NoticeClick::window:
        break;
    case NoticeClick::record:
        openRecord();
        record_->activateWindow();
        break;
    case NoticeClick::passwordPrompt:
        raisePasswordPrompt(true);
        break;
    }
}

void mainWindow::watchingChanged(bool on, const std::string& folder)
{
    时钟1->setPeriod(link_.watchingChanged(on));
    按钮2->setEnabled(!on);
    // The picker would only write into a box that is read-only now.
    按钮1->setEnabled(!on);
    编辑框1->setReadOnly(on);
    // Read-only looks it: the field takes the window's colour instead of an editable white.
    QPalette look = palette();
    if (on)
        look.setColor(QPalette::Base, look.color(QPalette::Window));
    编辑框1->setPalette(look);
    if (on)
        emit autoExtractStarted(QString::fromStdString(folder));
}

void mainWindow::recordAppended(const ExtractionRecord&)
{
    if (record_ != nullptr && record_->isVisible())
        record_->refresh();
}

void mainWindow::showStatus(const SessionStatus& status)
{
    const QString text = QString::fromStdString(window_texts::statusText(status));
    const int room = 标签1->width() - 2 * (标签1->margin() + labelTextMargin);
    标签1->setText(标签1->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    标签1->setToolTip(QString::fromStdString(window_texts::statusTooltip(status)));
}

void mainWindow::raisePasswordPrompt(bool activate)
{
    for (PasswordPrompt* prompt : findChildren<PasswordPrompt*>(Qt::FindDirectChildrenOnly)) {
        if (!prompt->isVisible())
            continue;
        if (activate)
            prompt->bringForward();
        else
            prompt->raise();
    }
}

void mainWindow::openRecord()
{
    if (record_ == nullptr)
        record_ = new RecordWindow(link_.controls().records, this,
                                   [this](const std::string& archive) { return link_.retry(archive); });
    record_->show();
    record_->raise();
    record_->refresh();
}

void mainWindow::openPasswordList()
{
    auto* list = new PasswordListDialog(this);
    // Archives whose question was declined may open with a password added now.
    connect(list, &QDialog::accepted, this, [this] { link_.passwordsChanged(); });
    list->show();
    list->raise();
}

bool mainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == 标签1 && event->type() == QEvent::MouseButtonRelease) {
        openRecord();
        // A prompt that waits for a password goes on top, ready for typing: the label's click is
        // how the user turns to the archives it speaks of.
        raisePasswordPrompt(true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void mainWindow::changeEvent(QEvent* event)
{
    // The user clicked the window: a prompt it hides behind other windows comes up with it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        raisePasswordPrompt(false);
    QWidget::changeEvent(event);
}

void mainWindow::closeEvent(QCloseEvent* event)
{
    // Closing always goes through: the window is destroyed from here on, as far as anyone else
    // can tell, even while the object itself lives on until its owner deletes it.
    event->accept();
    beginDestruction();
}

void mainWindow::beginDestruction()
{
    if (link_.isClosing())
        return;
    时钟1->setPeriod(0);
    link_.close();
}
