#pragma once
// The program's only window: the folder box, the three command buttons, the status label, the
// check timer and the ZIP component, under the names the rest of the program knows them by.
//
// The window renders the session's events (SessionEvents) and forwards the user's acts and its
// timer's ticks to the session (SessionControls); whether the folder is watched, what the label
// says and every text are the session's decisions. While the folder is watched, 按钮2 and the
// picker's 按钮1 are disabled and 编辑框1 is read-only, and looks it, so the box keeps naming that
// folder. Enter in the box starts as 按钮2 does. A password prompt comes to the front when the
// user clicks the window or its label.

#include "app/check_timer.h"
#include "app/folder_picker.h"
#include "app/zip_component.h"
#include "extract/batch_notices.h"
#include "extract/dialog_access.h"
#include "extract/session_controls.h"
#include "extract/session_events.h"
#include "extract/ui_thread_hand_off.h"
#include "extract/window_link.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCloseEvent;
class QLabel;
class QLineEdit;
class RecordWindow;
class QPushButton;

class mainWindow : public QWidget, public SessionEvents {
    Q_OBJECT
public:
    // The client area that holds the controls with a margin of 8 to the right and below.
    static constexpr int clientWidth = 376;
    static constexpr int clientHeight = 128;

    // dialogs (and picker) must outlive the window. With a picker, 按钮1 opens it at the box's folder,
    // or at the home folder when the box names none; without one, 按钮1 asks dialogs for a folder.
    explicit mainWindow(DialogAccess& dialogs, QWidget* parent = nullptr);
    mainWindow(DialogAccess& dialogs, FolderPicker& picker, QWidget* parent = nullptr);
    ~mainWindow() override;

    void setControls(SessionControls controls) { link_.setControls(std::move(controls)); }
    // The window as the session's events reach it from any thread: on the UI thread, through the
    // window's hand-off. The object outlives the window; once the window is closing, a worker's
    // event returns at once without effect.
    std::shared_ptr<SessionEvents> events() { return link_.eventsFor(*this); }
    // The UI thread's queue, for work other threads hand it (password prompts).
    std::shared_ptr<UiThreadHandOff> uiThread() const { return link_.handOff(); }
    DialogAccess& dialogs() const { return dialogs_; }

    // Shows the window in the middle of the screen it is on.
    void showCentred();

    // Handler of 按钮1: asks for a folder and puts the answer into 编辑框1; a cancelled picker leaves
    // the box as it was.
    void chooseFolder();
    // The folder 按钮1's picker opens at: the nearest existing folder at or above the box's text
    // when that is an absolute path, else the home folder.
    QString pickerStartFolder() const;
    bool isAutoExtractOn() const { return link_.isWatching(); }
    // 重试 for an archive still in the folder (for the record); false when there is none.
    bool retry(const std::string& archive) { return link_.retry(archive); }

    // The session's events, on the UI thread.
    void statusChanged(const SessionStatus& status) override;
    void watchingChanged(bool on, const std::string& folder) override;
    void recordAppended(const ExtractionRecord& record) override;
    void passEnded(const PassResult& result) override;

    // Batches are told of through notifier while none of the program's windows is active
    // (windowActive answers that; by default Qt's active window). notifier must outlive the window.
    void tellBatchesThrough(Notifier& notifier, std::function<bool()> windowActive = {});
    // A notice was clicked: the window comes to the front, with the record or the password prompt.
    void noticeClicked(NoticeClick click);

    // Opens the record of every archive handled (also from the label and the context menu).
    void openRecord();
    RecordWindow* recordWindow() const { return record_; }
    // Opens the list of remembered passwords for editing (context menu).
    void openPasswordList();
    // "解压到同名文件夹" in the context menu, checkable; checking or unchecking it, by the user or
    // by setChecked, goes to the session and is announced by extractIntoOwnFolderChosen.
    QAction* intoOwnFolderItem() const { return intoOwnFolder_; }

    QLineEdit* const 编辑框1;
    QPushButton* const 按钮1;
    QPushButton* const 按钮2;
    QPushButton* const 按钮3;
    QLabel* const 标签1;
    CheckTimer* const 时钟1;
    ZipComponent* const ZIP压缩1;

signals:
    // The session watches folder from now on (to remember it for the next run).
    void autoExtractStarted(const QString& folder);
    // "解压到同名文件夹" was checked or unchecked (to remember it for the next run).
    void extractIntoOwnFolderChosen(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    mainWindow(DialogAccess& dialogs, FolderPicker* picker, QWidget* parent);

    // Shows status in 标签1: a text too wide for the label loses the middle (so the "解压失败：" in
    // front and the reason at the end always show), clear of the window's edge; the whole text,
    // with what the session adds, is the label's tooltip.
    void showStatus(const SessionStatus& status);
    // The open password prompt, raised; activated too when the user turned to it.
    void raisePasswordPrompt(bool activate);
    // Runs once, when the window is closed or else when it is deleted: the ticks stop and the link
    // closes the window's side of the session.
    void beginDestruction();

    DialogAccess& dialogs_;
    FolderPicker* const picker_;  // nullptr: 按钮1 asks dialogs_
    WindowLink link_;
    RecordWindow* record_ = nullptr;
    std::unique_ptr<BatchNotices> notices_;
    QAction* const intoOwnFolder_;
};
