// Every text of the windows within its label, in the faces the package installs
// (Tahoma from fonts-wine), with the longest texts each label can show: the
// widest score, a 256M score line, long processor, memory and OS lines, the
// status link while hovered.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "korvex/checksum.h"
#include "korvex/report_text.h"
#include "korvex/share/url_label.h"
#include "korvex/window/app_look.h"
#include "gui_children.h"
#include "qt_test_support.h"
#include "window_fixture.h"

namespace korvex::window {
namespace {

using korvex::testing::Child;

// A score with five whole digits: six would take a 128K run under 1.3 ms.
constexpr double kWidestScore = 99999.9;
// The longest of the durations: 23h 59m 59s 999ms 999µs.
constexpr std::int64_t kLongestMicroseconds = 86'399'999'999;

// The labels of `window` whose text, trailing blanks aside, is wider than the
// label, or whose text reaches past the window's inner right edge (the frame of
// the window system takes the rest of the designed outer width).
QStringList CutLabels(const QWidget& window)
{
    QStringList cut;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        QString shown = label->text();
        while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        const int need = QFontMetrics(label->font()).horizontalAdvance(shown);
        const QRect room = label->contentsRect();
        const int slack = room.width() - need;
        const int indent = label->alignment() & Qt::AlignHCenter ? slack / 2
                         : label->alignment() & Qt::AlignRight ? slack
                                                                : 0;
        const int text_end = label->mapTo(&window, QPoint(room.left() + indent + need, 0)).x();
        if (need > room.width() || text_end > window.width())
            cut << QStringLiteral("\"%1\" needs %2 px of %3, ends at %4 of %5")
                       .arg(shown).arg(need).arg(room.width()).arg(text_end).arg(window.width());
    }
    return cut;
}

// The push buttons whose caption with the style's margins is wider than the button.
QStringList CutButtons(const QWidget& window)
{
    QStringList cut;
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty()) continue;
        const int margins = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        const int need = QFontMetrics(button->font()).horizontalAdvance(button->text()) + margins;
        if (need > button->width())
            cut << QStringLiteral("\"%1\" needs %2 px of %3").arg(button->text()).arg(need).arg(button->width());
    }
    return cut;
}

class FontFitTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        family_ = InstallApplicationFont();
    }

    // A 12-core machine with long names (12 logical processors: the most the window runs on).
    WindowServices LongNames()
    {
        WindowServices s = Services(12);
        s.describe_machine = [](bool) {
            return MachineHeader{"12th Gen Intel Core i5-1245U (12 cores) , 4400 MHz",
                                 "SDRAM-3200 (6400) MHz , 4-Channel (22-22-22-52) , 131074 MByte",
                                 "Debian GNU/Linux 12 , 6.1.0-28-cloud-amd64 , 64bit , Portable system", "12", {}, 12};
        };
        return s;
    }

    RunReport Widest(std::string_view size_label, double score) const
    {
        RunReport report;
        report.calculated = CalculatedLine(kLongestMicroseconds);
        report.displayed = DisplayedLine(kLongestMicroseconds);
        report.checksum = ChecksumLine("ffffffff", size_label);
        report.score = ScoreLine(size_label, score);
        report.warning = kTimingWarning;
        report.status_time = "28/12/2026 - 23:59:59";
        report.cores = "12";
        return report;
    }

    QString family_;
};

TEST_F(FontFitTest, TheWindowsFaceIsTahomaFromThePackagedFonts)
{
    EXPECT_EQ(family_, QStringLiteral("Tahoma")) << "fonts-wine is missing (scripts/install-deps.sh)";
}

TEST_F(FontFitTest, TheLongestHeaderLinesFitOrAreShortenedByTheirRules)
{
    auto w = Start(LongNames());
    EXPECT_EQ(CutLabels(*w), QStringList());
    EXPECT_EQ(Child<QLabel>(*w, "osLabel")->text(),
              QStringLiteral("Debian GNU/Linux 12 , 6.1.0-28 , 64bit , Portable system"));
    EXPECT_EQ(Child<QLabel>(*w, "memoryLabel")->text(),
              QStringLiteral("SDRAM-3200 MHz , 4-Channel (22-22-22-52) , 131074 MByte"));
    EXPECT_TRUE(Child<QLabel>(*w, "cpuLabel")->text().endsWith(QStringLiteral("\u2026 (12 cores) , 4400 MHz")))
        << Child<QLabel>(*w, "cpuLabel")->text().toStdString();
}

TEST_F(FontFitTest, TheWidestResultLinesFit)
{
    auto w = Start(LongNames());
    for (const auto& [size, score] : {std::pair{"128K", kWidestScore}, std::pair{"256M", 9999.9}}) {
        w->ShowReport(Widest(size, score));
        EXPECT_EQ(CutLabels(*w), QStringList()) << size;
        EXPECT_TRUE(Child<QLabel>(*w, "checksumLabel")->text().endsWith(QString::fromUtf8(kNotValidVerdict.data())));
    }
    EXPECT_EQ(Child<QLabel>(*w, "scoreLabel")->text(), QStringLiteral(" Reached 256M score : 9999.9 K/sec."));
    EXPECT_EQ(CutButtons(*w), QStringList());
}

TEST_F(FontFitTest, TheStatusLinkFitsAlsoWhileHoveredAndStaysBold)
{
    auto w = Start(LongNames());
    auto* link = Child<share::UrlLabel>(*w, "statusPanel2");
    const QFont plain = link->font();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->font().bold());
    EXPECT_EQ(QFontInfo(link->font()).family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(CutLabels(*w), QStringList());
    EXPECT_FALSE(QFontInfo(plain).bold());
}

TEST_F(FontFitTest, TheAboutBoxTextsFit)
{
    auto w = Start(LongNames());
    QStringList cut{QStringLiteral("(not shown)")};
    korvex::testing::ModalAnswerer answerer([&cut](QWidget* about) { cut = CutLabels(*about); });
    Child<QAction>(*w, "aboutAct")->trigger();
    EXPECT_EQ(cut, QStringList());
}

}  // namespace
}  // namespace korvex::window
