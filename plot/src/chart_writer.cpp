// Drawing a chart with Qt Charts, offscreen, into the bytes of an SVG or PNG file.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <pwd.h>
#include <unistd.h>

#include "korvex/plot/chart.h"
#include "plot_file.h"

namespace korvex::plot {

namespace {

// Told apart by most readers, also with a red-green weakness (Okabe and Ito's set,
// red left out: it marks failures).
constexpr std::array<const char*, 7> kPalette = {"#0072b2", "#e69f00", "#009e73", "#56b4e9",
                                                 "#cc79a7", "#000000", "#f0e442"};
constexpr const char* kFailureColour = "#d62728";
constexpr const char* kReferenceColour = "#7f7f7f";

void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The program's own Qt application object when it has none: offscreen, so a
// missing or unreachable display never stops a picture, and quiet, so Qt's notes
// about its setup (no runtime folder, say) do not mix with the program's output.
// It also takes away the runtime folder Qt makes in the temp folder when
// XDG_RUNTIME_DIR is not set, if it was not there before and is still empty.
class OffscreenApplication {
public:
    OffscreenApplication()
    {
        if (QCoreApplication::instance() != nullptr) return;
        previous_handler_ = qInstallMessageHandler(DropMessage);
        std::error_code ec;
        if (const auto folder = QtFallbackRuntimeFolder(); !folder.empty() && !std::filesystem::exists(folder, ec))
            made_runtime_folder_ = folder;
        app_.emplace(argc_, argv_.data());
    }
    ~OffscreenApplication()
    {
        if (!app_) return;
        app_.reset();
        qInstallMessageHandler(previous_handler_);
        std::error_code ec;
        if (!made_runtime_folder_.empty() && std::filesystem::is_empty(made_runtime_folder_, ec))
            std::filesystem::remove(made_runtime_folder_, ec);
    }
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    static std::filesystem::path QtFallbackRuntimeFolder()
    {
        if (std::getenv("XDG_RUNTIME_DIR") != nullptr) return {};
        const passwd* user = getpwuid(geteuid());
        if (user == nullptr) return {};
        return std::filesystem::path(QDir::tempPath().toStdString()) / (std::string("runtime-") + user->pw_name);
    }

    QtMessageHandler previous_handler_ = nullptr;
    std::filesystem::path made_runtime_folder_;
    int argc_ = 3;
    char program_[12] = "korvex-plot";
    char option_[10] = "-platform";
    char platform_[10] = "offscreen";
    std::array<char*, 4> argv_{program_, option_, platform_, nullptr};
    std::optional<QApplication> app_;
};

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void Take(double value)
    {
        if (!std::isfinite(value)) return;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Starts at zero when all values are positive; never empty; a little room above.
    Range Shown(bool from_zero) const
    {
        if (low > high) return {0, 1};
        Range shown{from_zero ? std::min(0.0, low) : low, high};
        const double span = shown.high - shown.low;
        shown.high += span > 0 ? span * 0.05 : std::max(1.0, std::abs(shown.high) * 0.1);
        return shown;
    }
};

QColor ColourOf(const Chart& chart, std::size_t index) { return QColor(QString::fromStdString(SeriesColour(chart, index))); }

QXYSeries* MakeSeries(const Series& data, const QColor& colour)
{
    QXYSeries* series = nullptr;
    if (data.look == Look::Marks || data.look == Look::Failures) {
        auto* scatter = new QScatterSeries;
        scatter->setMarkerShape(data.look == Look::Failures ? QScatterSeries::MarkerShapeStar
                                                            : QScatterSeries::MarkerShapeCircle);
        scatter->setMarkerSize(data.look == Look::Failures ? 16 : 9);
        scatter->setColor(colour);
        scatter->setBorderColor(colour);
        series = scatter;
    } else {
        auto* line = new QLineSeries;
        QPen pen(colour);
        pen.setWidthF(data.look == Look::Reference ? 1.5 : 2.0);
        if (data.look == Look::Reference) pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        line->setPointsVisible(data.look == Look::LineAndMarks);
        series = line;
    }
    series->setName(QString::fromStdString(data.name));
    for (const auto& point : data.points)
        if (std::isfinite(point.x) && std::isfinite(point.y)) series->append(point.x, point.y);
    return series;
}

// The chart laid out at `size` in its own scene, which owns it and its series.
std::unique_ptr<QGraphicsScene> BuildScene(const Chart& data, ImageSize size)
{
    auto scene = std::make_unique<QGraphicsScene>(0, 0, size.width, size.height);
    auto* chart = new QChart;
    scene->addItem(chart);
    chart->setTitle(QString::fromStdString(data.title));
    QFont title_font = chart->titleFont();
    title_font.setPointSizeF(title_font.pointSizeF() * 1.4);
    title_font.setBold(true);
    chart->setTitleFont(title_font);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    auto* x_axis = new QValueAxis;
    auto* y_axis = new QValueAxis;
    x_axis->setLabelFormat("%g");
    y_axis->setLabelFormat("%g");
    x_axis->setTitleText(QString::fromStdString(data.x_title));
    y_axis->setTitleText(QString::fromStdString(data.y_title));
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    Range x_range;
    Range y_range;
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        QXYSeries* series = MakeSeries(data.series[i], ColourOf(data, i));
        chart->addSeries(series);
        series->attachAxis(x_axis);
        series->attachAxis(y_axis);
        for (const auto& point : data.series[i].points) {
            x_range.Take(point.x);
            y_range.Take(point.y);
        }
    }
    const Range x_shown = x_range.Shown(true);
    const Range y_shown = y_range.Shown(true);
    x_axis->setRange(x_shown.low, x_shown.high);
    y_axis->setRange(y_shown.low, y_shown.high);
    x_axis->applyNiceNumbers();
    y_axis->applyNiceNumbers();

    chart->setGeometry(0, 0, size.width, size.height);
    // The chart lays out its axes and series in posted events.
    QCoreApplication::processEvents();
    return scene;
}

QByteArray SvgBytes(QGraphicsScene& scene, const Chart& data, ImageSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(size.width, size.height));
    // The file states its size in millimetres; at the web's 96 pixels an inch
    // they come out as the stated pixels.
    generator.setResolution(96);
    generator.setViewBox(QRect(0, 0, size.width, size.height));
    generator.setTitle(QString::fromStdString(data.title));
    QPainter painter;
    if (!painter.begin(&generator)) return {};
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter);
    painter.end();
    return bytes;
}

QByteArray PngBytes(QGraphicsScene& scene, ImageSize size)
{
    QImage image(size.width, size.height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter;
    if (!painter.begin(&image)) return {};
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

}  // namespace

std::string SeriesColour(const Chart& chart, std::size_t index)
{
    const Look look = index < chart.series.size() ? chart.series[index].look : Look::Line;
    if (look == Look::Failures) return kFailureColour;
    if (look == Look::Reference) return kReferenceColour;
    std::size_t place = 0;  // among the series that take the palette's colours
    for (std::size_t i = 0; i < index && i < chart.series.size(); ++i)
        if (chart.series[i].look != Look::Failures && chart.series[i].look != Look::Reference) ++place;
    return kPalette[place % kPalette.size()];
}

std::string WriteChart(const Chart& chart, const std::filesystem::path& path, ImageSize size)
{
    const FormatChoice choice = FormatOf(path);
    if (!choice.error.empty()) return choice.error;
    if (size.width < 1 || size.height < 1 || size.width > kMaxImageSide || size.height > kMaxImageSide)
        return "a picture of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
               " pixels cannot be drawn; accepted: 1 to " + std::to_string(kMaxImageSide) + " pixels a side";
    const OffscreenApplication application;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return "cannot draw the picture for \"" + path.string() + "\": the program runs without widgets";
    const auto scene = BuildScene(chart, size);
    const QByteArray bytes =
        choice.format == ImageFormat::Svg ? SvgBytes(*scene, chart, size) : PngBytes(*scene, size);
    if (bytes.isEmpty()) return "cannot draw the picture for \"" + path.string() + "\"";
    return ReplaceFile(path, {reinterpret_cast<const unsigned char*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())});
}

}  // namespace korvex::plot
