// One icon: the title bar and the About box show the picture the desktop menus show.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <vector>

#include "korvex/window/app_look.h"

namespace korvex::window {
namespace {

// The mean colour of each 8x8 block of a 64x64 picture over white, as 0..255 per channel.
std::vector<int> BlockColours(const QImage& picture)
{
    QImage flat(64, 64, QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(QRect(0, 0, 64, 64), picture);
    }
    std::vector<int> colours;
    for (int by = 0; by < 64; by += 8)
        for (int bx = 0; bx < 64; bx += 8) {
            int sum[3] = {};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const QRgb p = flat.pixel(x, y);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            for (const int s : sum) colours.push_back(s / 64);
        }
    return colours;
}

TEST(ApplicationIcon, IsThePictureTheMenusShow)
{
    if (!QFile::exists(QStringLiteral(KORVEX_MENU_ICON_PNG))) GTEST_SKIP() << "no menu icon built (rsvg-convert)";
    const std::vector<int> menu = BlockColours(QImage(QStringLiteral(KORVEX_MENU_ICON_PNG)));
    const std::vector<int> window = BlockColours(ApplicationIcon(64).toImage());
    ASSERT_EQ(menu.size(), window.size());
    // Two rasterizers of one drawing differ at the edges by a few levels; a
    // different drawing differs by far more.
    int differing = 0;
    for (std::size_t i = 0; i < menu.size(); ++i) differing += std::abs(window[i] - menu[i]) > 24;
    EXPECT_EQ(differing, 0) << "of " << menu.size() << " block colours";
}

}  // namespace
}  // namespace korvex::window
