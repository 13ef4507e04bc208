// A chart as plain data, and the one call that draws it into a .svg or .png file.
// Callers need no Qt: the drawing runs offscreen, needs no display, and makes its
// own Qt application object when the program has none.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvex::plot {

struct Point {
    double x = 0;
    double y = 0;
};

enum class Look {
    Line,          // points joined by a line
    LineAndMarks,  // joined, and each point marked
    Marks,         // each point marked, nothing joined
    Reference,     // a thin dashed grey line (an ideal or a limit)
    Failures,      // red crosses over the other series
};

struct Series {
    std::string name;  // shown in the legend
    std::vector<Point> points;
    Look look = Look::Line;
};

struct Chart {
    std::string title;
    std::string x_title;
    std::string y_title;
    std::vector<Series> series;  // drawn in this order, each in its own colour
};

struct ImageSize {
    int width = 1000;
    int height = 600;
};

inline constexpr int kMaxImageSide = 10000;

enum class ImageFormat { Svg, Png };

// The format a file name asks for by its suffix (.svg or .png, in any case), or
// an error text naming what is accepted.
struct FormatChoice {
    ImageFormat format = ImageFormat::Png;
    std::string error;
};
FormatChoice FormatOf(const std::filesystem::path& path);

// Why `path` cannot take a picture, or empty when it can: a known suffix, an
// existing folder the program may write to, and no folder or special file of
// that name. Checked before long work starts; nothing is created.
std::string PlotPathProblem(const std::filesystem::path& path);

// Draws `chart` at `size` pixels into `path` (format by its suffix). The file
// appears whole or not at all: an existing file of that name is replaced only
// once the new picture is completely written. Empty on success, else why not.
// Call it from the program's main thread (Qt's rule for its application object).
std::string WriteChart(const Chart& chart, const std::filesystem::path& path, ImageSize size = {});

// The colour of the series at `index` as "#rrggbb" (Failures are always red and
// Reference grey, whatever their place).
std::string SeriesColour(const Chart& chart, std::size_t index);

}  // namespace korvex::plot
