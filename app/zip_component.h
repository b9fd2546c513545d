#pragma once
// The window's ZIP component (ZIP压缩1): it has no face, only its extract-all operation.

#include <QObject>
#include <string>

class ZipComponent : public QObject {
    Q_OBJECT
public:
    explicit ZipComponent(QObject* parent = nullptr);

    // Unpacks every entry of the ZIP file into destinationFolder: 1 on success, -1 when a path
    // is empty or the ZIP file does not exist, 0 on any other failure.
    int extractAll(const std::string& zipPath, const std::string& destinationFolder);
};
