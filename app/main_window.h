#pragma once
// The program's only window: the folder box, the three command buttons, the status label, the
// check timer and the ZIP component, under the names the rest of the program knows them by.

#include "app/check_timer.h"
#include "app/folder_picker.h"
#include "extract/extraction_record.h"
#include "extract/window_access.h"
#include "app/zip_component.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;
class QLabel;
class QLineEdit;
class RecordWindow;
class QPushButton;
class WindowBridge;

// What the automatic extraction does on the window's events. An empty entry does nothing.
struct WindowHandlers {
    std::function<void()> startAutoExtract{};  // 按钮2 clicked
    std::function<void()> onCheckTick{};       // 时钟1 ticked
    std::function<void()> removeToolFolder{};  // the window will be destroyed
    // Every result so far, for the record window; safe to call on the UI thread at any time.
    std::function<std::vector<ExtractionRecord>()> records{};
};

// Who wrote a period of 时钟1 through the window's property access.
enum class PeriodWriter { uiThread, worker };

// Automatic extraction is on from a start that armed the check (a period above 0 written on the UI
// thread while 按钮2's handler runs) until 按钮3. While it is on, 按钮2 and the picker's 按钮1 are
// disabled and 编辑框1 is read-only, so the box keeps naming the folder being watched. A pass
// pausing the check (period 0) and resuming it (period 1000) leaves the state alone; once 按钮3 has
// stopped the check, a pass that was still running when it was pressed cannot resume it.
class mainWindow : public QWidget {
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

    void setHandlers(WindowHandlers handlers);

    // The four property accesses, for any thread. The object stays valid after the window is
    // gone; its calls then return at once without effect.
    std::shared_ptr<WindowAccess> access() const;
    WindowBridge& bridge() const { return *bridge_; }
    DialogAccess& dialogs() const { return dialogs_; }

    // Shows the window in the middle of the screen it is on.
    void showCentred();

    // Handler of 按钮1: asks for a folder and puts the answer into 编辑框1; a cancelled picker leaves
    // the box as it was.
    void chooseFolder();
    // The folder 按钮1's picker opens at: the box's text when it names an existing folder by its
    // absolute path, else the home folder.
    QString pickerStartFolder() const;
    // Handler of 按钮2: runs the start handler, which switches automatic extraction on when it arms
    // the check.
    void startAutoExtract();
    // Handler of 按钮3: the check stops and automatic extraction is off; a pass that is already
    // running goes on.
    void stopAutoExtract();
    bool isAutoExtractOn() const { return autoExtractOn_; }

    // Shows text in 标签1: a text too wide for the label loses the middle (so the "解压失败：" in
    // front and the reason at the end always show); the whole text is the label's tooltip, which also
    // says that a click opens the record.
    void showStatus(const QString& text);
    // Opens the record of every archive handled (also from the label and the context menu).
    void openRecord();
    RecordWindow* recordWindow() const { return record_; }
    // Opens the list of remembered passwords for editing (context menu).
    void openPasswordList();

    // Sets 时钟1's period for the property access, and follows the start and stop of automatic
    // extraction from it (see the class comment).
    void writeCheckPeriod(int milliseconds, PeriodWriter writer);

    QLineEdit* const 编辑框1;
    QPushButton* const 按钮1;
    QPushButton* const 按钮2;
    QPushButton* const 按钮3;
    QLabel* const 标签1;
    CheckTimer* const 时钟1;
    ZipComponent* const ZIP压缩1;

signals:
    // A start switched automatic extraction on; folder is the box's text when 按钮2 was pressed,
    // the folder the start took.
    void autoExtractStarted(const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    mainWindow(DialogAccess& dialogs, FolderPicker* picker, QWidget* parent);

    // Runs once, when the window is closed or else when it is deleted: workers are turned away,
    // the will-be-destroyed handler runs, and the bridge lets go of the window.
    void beginDestruction();
    void runHandler(const std::function<void()>& handler);
    void setAutoExtractOn(bool on);

    DialogAccess& dialogs_;
    FolderPicker* const picker_;  // nullptr: 按钮1 asks dialogs_
    WindowHandlers handlers_;
    std::shared_ptr<WindowBridge> bridge_;
    bool destroying_ = false;
    bool autoExtractOn_ = false;
    // Set while 按钮2's handler runs, with the box's text at the press.
    bool starting_ = false;
    QString startingFolder_;
    // 按钮3 was pressed and no start has succeeded since.
    bool stoppedByUser_ = false;
    RecordWindow* record_ = nullptr;
};
