#include "app/main_window.h"

#include <QAction>
#include <QEvent>

#include "app/password_list_dialog.h"
#include "app/record_window.h"

#include "app/window_bridge.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

template <typename Control>
Control* makeControl(QWidget* window, const char* name, const QRect& place)
{
    auto* control = new Control(window);
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(place);
    return control;
}

QPushButton* makeButton(QWidget* window, const char* name, const char* caption, const QRect& place)
{
    auto* button = makeControl<QPushButton>(window, name, place);
    button->setText(QString::fromUtf8(caption));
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
      按钮1(makeButton(this, "按钮1", "指定目录", QRect(280, 8, 88, 32))),
      按钮2(makeButton(this, "按钮2", "开启自动解压", QRect(280, 48, 88, 32))),
      按钮3(makeButton(this, "按钮3", "关闭自动解压", QRect(280, 88, 88, 32))),
      标签1(makeControl<QLabel>(this, "标签1", QRect(0, 56, 280, 56))), 时钟1(new CheckTimer(this)),
      ZIP压缩1(new ZipComponent(this)), dialogs_(dialogs), picker_(picker),
      bridge_(std::make_shared<WindowBridge>(*this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("自动解压 by:Quorvel ID：Zenthi"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/autoextract.svg")));
    setFixedSize(clientWidth, clientHeight);
    // The place a window has before it is shown; showCentred() moves it to the screen's middle.
    move(50, 50);

    编辑框1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    标签1->setAlignment(Qt::AlignCenter);
    标签1->setWordWrap(false);
    标签1->setCursor(Qt::PointingHandCursor);
    标签1->installEventFilter(this);
    showStatus(QStringLiteral("等待解压"));
    auto* showRecord = new QAction(QStringLiteral("解压记录…"), this);
    connect(showRecord, &QAction::triggered, this, &mainWindow::openRecord);
    addAction(showRecord);
    auto* editPasswords = new QAction(QStringLiteral("密码列表…"), this);
    connect(editPasswords, &QAction::triggered, this, &mainWindow::openPasswordList);
    addAction(editPasswords);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    时钟1->setObjectName(QStringLiteral("时钟1"));
    ZIP压缩1->setObjectName(QStringLiteral("ZIP压缩1"));

    connect(按钮1, &QPushButton::clicked, this, &mainWindow::chooseFolder);
    connect(按钮2, &QPushButton::clicked, this, &mainWindow::startAutoExtract);
    connect(按钮3, &QPushButton::clicked, this, &mainWindow::stopAutoExtract);
    connect(时钟1, &CheckTimer::tick, this, [this] { runHandler(handlers_.onCheckTick); });
}

mainWindow::~mainWindow()
{
    beginDestruction();
}

void mainWindow::setHandlers(WindowHandlers handlers)
{
    handlers_ = std::move(handlers);
}

std::shared_ptr<WindowAccess> mainWindow::access() const
{
    return bridge_;
}

void mainWindow::showCentred()
{
    if (const QScreen* where = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));
    show();
}

void mainWindow::chooseFolder()
{
    const std::string title = "选择你要设定的文件夹";
    const std::string folder = picker_ != nullptr ? picker_->pickFolder(title, pickerStartFolder().toStdString())
                                                  : dialogs_.browseForFolder(title);
    // A cancelled picker answers "": the box keeps the folder it named, which may be the one watched.
    if (!folder.empty())
        编辑框1->setText(QString::fromStdString(folder));
}

QString mainWindow::pickerStartFolder() const
{
    const QFileInfo typed(编辑框1->text());
    if (typed.isAbsolute() && typed.isDir())
        return typed.absoluteFilePath();
    return QDir::homePath();
}

void mainWindow::startAutoExtract()
{
    if (autoExtractOn_ || starting_)
        return;
    // The start handler reads the box once, at its beginning: this is the folder it takes.
    startingFolder_ = 编辑框1->text();
    starting_ = true;
    runHandler(handlers_.startAutoExtract);
    starting_ = false;
}

void mainWindow::showStatus(const QString& text)
{
    const int room = 标签1->width() - 2 * 标签1->margin() - 4;
    标签1->setText(标签1->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    标签1->setToolTip(text + QStringLiteral("\n（点击查看解压记录）"));
}

void mainWindow::openRecord()
{
    if (record_ == nullptr)
        record_ = new RecordWindow(handlers_.records, this);
    record_->show();
    record_->raise();
    record_->refresh();
}

void mainWindow::openPasswordList()
{
    auto* list = new PasswordListDialog(this);
    list->show();
    list->raise();
}

bool mainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == 标签1 && event->type() == QEvent::MouseButtonRelease) {
        openRecord();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void mainWindow::stopAutoExtract()
{
    时钟1->setPeriod(0);
    stoppedByUser_ = true;
    setAutoExtractOn(false);
}

void mainWindow::writeCheckPeriod(int milliseconds, PeriodWriter writer)
{
    // Only the start handler itself arms the check on the UI thread while 按钮2 is handled. A pass's
    // write comes from its worker, and may even be delivered while the handler shows a message.
    if (starting_ && writer == PeriodWriter::uiThread && milliseconds > 0) {
        starting_ = false;
        stoppedByUser_ = false;
        时钟1->setPeriod(milliseconds);
        setAutoExtractOn(true);
        emit autoExtractStarted(startingFolder_);
        return;
    }
    // A pass that was running when 按钮3 was pressed ends by resuming the check; the user's stop wins.
    if (stoppedByUser_ && milliseconds > 0)
        return;
    时钟1->setPeriod(milliseconds);
}

void mainWindow::setAutoExtractOn(bool on)
{
    autoExtractOn_ = on;
    按钮2->setEnabled(!on);
    // The picker would only write into a box that is read-only now.
    按钮1->setEnabled(!on);
    编辑框1->setReadOnly(on);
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
    if (destroying_)
        return;
    destroying_ = true;
    // From here no tick and no button starts anything new, and workers are turned away, so a
    // pass still running cannot wait on a window that is going.
    bridge_->beginClosing();
    if (handlers_.removeToolFolder) {
        const auto handler = handlers_.removeToolFolder;
        handler();
    }
    bridge_->detach();
}

void mainWindow::runHandler(const std::function<void()>& handler)
{
    if (destroying_ || !handler)
        return;
    // A copy, so that a handler may replace the handlers while it runs.
    const auto running = handler;
    running();
}
