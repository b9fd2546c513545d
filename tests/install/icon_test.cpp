// The application icon is hand-drawn SVG; desktops show it at small sizes, so it must parse with
// Qt's SVG Tiny renderer, fill its square and keep its colours down to menu size. The window
// carries the same drawing as its window icon.
#include "app/main_window.h"
#include "app/qt_dialog_access.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

QImage renderIcon(QSvgRenderer& renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

TEST(IconTest, ParsesAsASquareDrawing)
{
    QSvgRenderer renderer(QStringLiteral(AUTOEXTRACT_ICON_FILE));
    ASSERT_TRUE(renderer.isValid()) << AUTOEXTRACT_ICON_FILE;
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 48, 48));
    EXPECT_EQ(renderer.defaultSize(), QSize(48, 48));
}

class IconSizeTest : public testing::TestWithParam<int> {};

TEST_P(IconSizeTest, FillsMostOfItsSquareWithSeveralColours)
{
    QSvgRenderer renderer(QStringLiteral(AUTOEXTRACT_ICON_FILE));
    ASSERT_TRUE(renderer.isValid());
    const int size = GetParam();
    const QImage image = renderIcon(renderer, size);

    int opaque = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++opaque;
                // Coarse buckets, so anti-aliased edges do not count as colours of their own.
                colours.insert(qRgb(pixel.red() / 32, pixel.green() / 32, pixel.blue() / 32));
            }
        }
    }
    const double coverage = double(opaque) / (size * size);
    EXPECT_GT(coverage, 0.5) << "the drawing leaves most of its " << size << "px square empty";
    EXPECT_GE(colours.size(), 4) << "folder, box and arrow should stay apart at " << size << "px";
}

INSTANTIATE_TEST_SUITE_P(MenuSizes, IconSizeTest, testing::Values(16, 24, 48, 256));

TEST(WindowIconTest, WindowShowsTheInstalledIcon)
{
    QtDialogAccess dialogs;
    mainWindow window(dialogs);
    const QIcon windowIcon = window.windowIcon();
    ASSERT_FALSE(windowIcon.isNull()) << "the window has no icon of its own";
    const QIcon installedIcon(QStringLiteral(AUTOEXTRACT_ICON_FILE));
    for (const int size : {16, 48}) {
        const QImage shown = windowIcon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage installed = installedIcon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(installed.isNull());
        EXPECT_EQ(shown, installed) << "the window icon differs from resources/autoextract.svg at " << size << "px";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Test discovery runs this program at build time, where no display may exist.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
