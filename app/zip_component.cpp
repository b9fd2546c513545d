/*
 * Wraps unzipToFolder in a QObject, so the window can own it as a child, and returns its result
 * unchanged.
 */
#include "app/zip_component.h"

#include "platform/file_operations.h"

ZipComponent::ZipComponent(QObject* parent) : QObject(parent) {}

int ZipComponent::extractAll(const std::string& zipPath, const std::string& destinationFolder)
{
    return unzipToFolder(zipPath, destinationFolder);
}
