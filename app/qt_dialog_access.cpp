/*
 * Forwards each dialog request to the platform dialog function of the same name; pickFolder opens
 * browseForFolder at the given start folder.
 */
#include "app/qt_dialog_access.h"

#include "platform/dialogs.h"

std::string QtDialogAccess::browseForFolder(const std::string& title)
{
    return ::browseForFolder(title);
}

void QtDialogAccess::showMessage(const std::string& text)
{
    ::showMessage(text);
}

std::string QtDialogAccess::pickFolder(const std::string& title, const std::string& startFolder)
{
    return ::browseForFolder(title, startFolder);
}

bool QtDialogAccess::askYesNo(const std::string& question)
{
    return ::askYesNo(question);
}
