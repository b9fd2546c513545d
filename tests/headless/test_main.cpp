#include <QCoreApplication>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    // Archive names are UTF-8; libarchive converts them by the locale.
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication application(argc, argv);  // for QProcess
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
