// The window tests need a QApplication, always on the offscreen platform, so no display is needed.

#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");  // after Qt, which sets the locale from the environment
    return RUN_ALL_TESTS();
}
