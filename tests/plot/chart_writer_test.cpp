// Charts drawn from fixed data into real files, read back as a viewer would: the
// SVG parsed (series by their colour, points by their marks and line corners),
// the PNG decoded (size, and every series' colour present).
#include "korvex/plot/chart.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QXmlStreamReader>

#include "scratch_dir.h"

namespace korvex::plot {
namespace {

namespace fs = std::filesystem;

// What a parsed SVG shows: marks (circles, stars) by fill colour, the distinct
// corners of lines by stroke colour, and the texts.
struct SvgContent {
    // Set only after the whole document has been read, and false when the XML reader reports an
    // error, so a truncated or malformed file fails the ASSERT before any count is trusted.
    bool valid = false;
    QString view_box;
    double width_px = 0;   // the stated width and height at 96 pixels an inch
    double height_px = 0;
    // Each circle or path element counts once under the fill of the innermost open group; elements
    // outside any group count under the empty string.
    std::map<std::string, int> marks;
    // Polyline points are gathered into one set per stroke colour, so a corner repeated in several
    // polylines of one series counts once.
    std::map<std::string, std::set<std::pair<double, double>>> corners;
    std::vector<std::string> texts;
};

// Reads the XML in one pass, keeping a stack with the fill and stroke of each open group; marks,
// corners and texts take their colour from the innermost group, never from their own attributes.
SvgContent ParseSvg(const fs::path& path)
{
    SvgContent content;
    QXmlStreamReader xml(QByteArray::fromStdString(testing::FileText(path)));
    std::vector<std::pair<std::string, std::string>> groups;  // fill and stroke of the open <g>s
    while (!xml.atEnd()) {
        xml.readNext();
        // The close of a group is handled before the start-element filter below, so the stack
        // follows the nesting; the empty check keeps a stray close from popping an empty vector.
        if (xml.isEndElement() && xml.name() == u"g" && !groups.empty()) groups.pop_back();
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        const auto attributes = xml.attributes();
        if (name == u"svg") {
            content.view_box = attributes.value("viewBox").toString();
            const auto pixels = [&](const char* attribute) {
                const QString text = attributes.value(attribute).toString();
                // Only millimetre sizes are converted, e.g. 169.333mm / 25.4 * 96 = 640 px; any
                // other unit gives 0, which then fails the EXPECT_NEAR checks.
                return text.endsWith("mm") ? text.chopped(2).toDouble() / 25.4 * 96 : 0.0;
            };
            content.width_px = pixels("width");
            content.height_px = pixels("height");
        }
        if (name == u"g") {
            groups.emplace_back(attributes.value("fill").toString().toStdString(),
                                attributes.value("stroke").toString().toStdString());
            // The group itself is neither a mark nor a text, so nothing below may count it.
            continue;
        }
        const std::string fill = groups.empty() ? "" : groups.back().first;
        const std::string stroke = groups.empty() ? "" : groups.back().second;
        // Stars are drawn as paths, so a path counts as a mark just as a circle does.
        if (name == u"circle" || name == u"path") ++content.marks[fill];
        if (name == u"polyline") {
            // The points attribute holds "x,y" pairs separated by spaces; each pair is split at
            // its comma.
            for (const auto& corner : attributes.value("points").toString().split(' ', Qt::SkipEmptyParts)) {
                const auto xy = corner.split(',');
                content.corners[stroke].insert({xy[0].toDouble(), xy[1].toDouble()});
            }
        }
        // readElementText consumes everything up to the closing tag, so the trimmed label is what
        // a viewer would read.
        if (name == u"text") content.texts.push_back(xml.readElementText().trimmed().toStdString());
    }
    content.valid = !xml.hasError();
    return content;
}

// Three looks and a failure, every point distinct, so each series can be found by
// its colour and counted by its marks or corners.
Chart Fixture()
{
    // The four series use all four looks, so each one's expected mark and corner counts differ,
    // and every x is distinct within a series.
    return {"Fixture",
            "Seconds",
            "Score",
            {{"alpha", {{0, 10}, {10, 12}, {20, 11}, {30, 13}}, Look::LineAndMarks},
             {"beta", {{5, 4}, {15, 6}, {25, 5}}, Look::Line},
             {"gamma", {{8, 2}, {18, 3}}, Look::Marks},
             {"broken", {{22, 1}}, Look::Failures}}};
}

// A fresh scratch folder for each test, and a default size of 640 by 400 pixels.
class ChartWriterTest : public ::testing::Test {
protected:
    testing::ScratchDir dir_;
    const ImageSize size_{640, 400};
};

TEST_F(ChartWriterTest, SvgShowsEverySeriesWithItsPoints)
{
    const Chart chart = Fixture();
    const fs::path file = dir_.Path() / "chart.svg";
    // An empty string from WriteChart means success; any other text is the error.
    ASSERT_EQ(WriteChart(chart, file, size_), "");

    const SvgContent svg = ParseSvg(file);
    ASSERT_TRUE(svg.valid);
    // The viewBox is in pixels, while width and height are stated in millimetres and converted by
    // ParseSvg.
    EXPECT_EQ(svg.view_box, "0 0 640 400");
    EXPECT_NEAR(svg.width_px, 640, 0.5);
    EXPECT_NEAR(svg.height_px, 400, 0.5);
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        const Series& series = chart.series[i];
        SCOPED_TRACE(series.name);
        const std::string colour = SeriesColour(chart, i);
        const auto points = static_cast<int>(series.points.size());
        // Worked through the fixture: alpha has 4 marks and 4 corners, beta 0 marks and 3 corners,
        // gamma 2 marks and 0 corners, broken (Failures) 1 mark and 0 corners.
        const bool marked = series.look != Look::Line;
        const bool joined = series.look == Look::Line || series.look == Look::LineAndMarks;
        EXPECT_EQ(svg.marks.contains(colour) ? svg.marks.at(colour) : 0, marked ? points : 0);
        EXPECT_EQ(svg.corners.contains(colour) ? svg.corners.at(colour).size() : 0u, joined ? series.points.size() : 0u);
        EXPECT_EQ(std::count(svg.texts.begin(), svg.texts.end(), series.name), 1);  // its legend entry
    }
    // Title and axis titles each appear exactly once, so none of them is repeated elsewhere as a
    // label.
    for (const char* text : {"Fixture", "Seconds", "Score"})
        EXPECT_EQ(std::count(svg.texts.begin(), svg.texts.end(), text), 1) << text;
}

TEST_F(ChartWriterTest, PngHasTheStatedSizeAndEverySeriesColour)
{
    const Chart chart = Fixture();
    // An upper-case suffix must still choose PNG output.
    const fs::path file = dir_.Path() / "chart.PNG";
    ASSERT_EQ(WriteChart(chart, file, size_), "");

    QImageReader reader(QString::fromStdString(file.string()));
    // QImageReader finds the format from the file content, so this checks that real PNG bytes were
    // written.
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(640, 400));
    std::map<QRgb, int> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++pixels[image.pixel(x, y) | 0xff000000u];
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        const QRgb colour = QColor(QString::fromStdString(SeriesColour(chart, i))).rgb();
        // More than its legend square of 7 x 7 pixels: the series itself is drawn.
        EXPECT_GT(pixels[colour], 49) << chart.series[i].name;
    }
}

TEST_F(ChartWriterTest, EmptyChartIsStillAPicture)
{
    const fs::path file = dir_.Path() / "empty.svg";
    // A series with no points must still give a well-formed SVG.
    ASSERT_EQ(WriteChart({"Nothing yet", "x", "y", {{"none", {}, Look::LineAndMarks}}}, file, size_), "");
    EXPECT_TRUE(ParseSvg(file).valid);
}

TEST_F(ChartWriterTest, ReplacesAnOldFileWholeAndLeavesNoPartFile)
{
    // The old file holds plain text, not an image; after the write it decodes at the new size, and
    // the folder holds only that one entry, so no temporary file is left.
    const fs::path file = dir_.Write("chart.png", "old picture");
    ASSERT_EQ(WriteChart(Fixture(), file, {120, 80}), "");
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).size(), QSize(120, 80));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.Path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(ChartWriterTest, RefusesWhatItCannotDrawOrWrite)
{
    const struct {
        const char* name;
        fs::path file;
        ImageSize size;
        const char* error_part;
    } cases[] = {
        {"unknown suffix", dir_.Path() / "chart.jpg", {100, 100}, "accepted: a .svg or .png file"},
        {"no such folder", dir_.Path() / "missing" / "chart.png", {100, 100}, "cannot write"},
        {"a folder by that name", dir_.Path(), {100, 100}, "accepted: a .svg or .png file"},
        {"zero width", dir_.Path() / "chart.png", {0, 100}, "pixels a side"},
        {"too tall", dir_.Path() / "chart.svg", {100, kMaxImageSide + 1}, "pixels a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(WriteChart(Fixture(), c.file, c.size).find(c.error_part), std::string::npos);
    }
    // None of the refused cases, not even the zero-width chart.png, leaves anything in the folder.
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

}  // namespace
}  // namespace korvex::plot
