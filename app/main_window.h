#pragma once
// The program's only window: the folder box, the three command buttons, the status label, the
// check timer and the ZIP component, under the names the rest of the program knows them by.

#include "app/check_timer.h"
#include "extract/window_access.h"
#include "app/zip_component.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowBridge;

// What the automatic extraction does on the window's events. An empty entry does nothing.
struct WindowHandlers {
    std::function<void()> startAutoExtract;  // 按钮2 clicked
    std::function<void()> onCheckTick;       // 时钟1 ticked
    std::function<void()> removeToolFolder;  // the window will be destroyed
};

class mainWindow : public QWidget {
    Q_OBJECT
public:
    // The client area that holds the controls with a margin of 8 to the right and below.
    static constexpr int clientWidth = 376;
    static constexpr int clientHeight = 128;

    // dialogs must outlive the window.
    explicit mainWindow(DialogAccess& dialogs, QWidget* parent = nullptr);
    ~mainWindow() override;

    void setHandlers(WindowHandlers handlers);

    // The four property accesses, for any thread. The object stays valid after the window is
    // gone; its calls then return at once without effect.
    std::shared_ptr<WindowAccess> access() const;
    WindowBridge& bridge() const { return *bridge_; }
    DialogAccess& dialogs() const { return dialogs_; }

    // Shows the window in the middle of the screen it is on.
    void showCentred();

    // Handler of 按钮1: asks for a folder and puts the answer into 编辑框1, even when it is empty.
    void chooseFolder();
    // Handler of 按钮3: the check stops; a pass that is already running goes on.
    void stopAutoExtract();

    QLineEdit* const 编辑框1;
    QPushButton* const 按钮1;
    QPushButton* const 按钮2;
    QPushButton* const 按钮3;
    QLabel* const 标签1;
    CheckTimer* const 时钟1;
    ZipComponent* const ZIP压缩1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs once, when the window is closed or else when it is deleted: workers are turned away,
    // the will-be-destroyed handler runs, and the bridge lets go of the window.
    void beginDestruction();
    void runHandler(const std::function<void()>& handler);

    DialogAccess& dialogs_;
    WindowHandlers handlers_;
    std::shared_ptr<WindowBridge> bridge_;
    bool destroying_ = false;
};
