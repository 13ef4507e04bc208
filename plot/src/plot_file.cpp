/*
 * Checks where a picture may go and puts its finished bytes there. FormatOf reads the suffix.
 * PlotPathProblem runs that check and then looks at the file type and the folder, creating
 * nothing. ReplaceFile writes a hidden part file in the target's folder and renames it over the
 * target. FolderOf serves both the check and the write, so both see the same folder, also for a
 * bare file name.
 */
#include "plot_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korvex/platform/files.h"
#include "korvex/plot/chart.h"

namespace korvex::plot {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text)
{
    // Each char goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) of "x" + string + "x".
std::string Quoted(const fs::path& path)
{
    std::string text = "\"";
    text += path.string();
    text += '"';
    return text;
}

fs::path FolderOf(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // A bare name such as "out.png" has an empty parent_path. Making it absolute first gives the
    // working folder instead. Only when that fails does the path's own parent serve.
    return ec ? path.parent_path() : absolute.parent_path();
}

}  // namespace

FormatChoice FormatOf(const fs::path& path)
{
    // extension() is the text from the last dot, so "Run.PNG" gives ".png" and "a.svg.png" is a
    // PNG.
    const std::string suffix = Lower(path.extension().string());
    if (suffix == ".svg") return {ImageFormat::Svg, {}};
    if (suffix == ".png") return {ImageFormat::Png, {}};
    // The format is only a filler here; callers look at error first.
    return {ImageFormat::Png, Quoted(path) + " has neither .svg nor .png as its suffix; accepted: a .svg or .png file"};
}

std::string PlotPathProblem(const fs::path& path)
{
    // A path ending in a separator, such as "out/", has no file name and is refused here.
    if (path.empty() || !path.has_filename()) return Quoted(path) + " is not a file name; accepted: a .svg or .png file";
    if (auto choice = FormatOf(path); !choice.error.empty()) return choice.error;
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link at the path counts as not regular
    // and is refused. If the status cannot be read, exists is false and the checks go on.
    const auto status = fs::symlink_status(path, ec);
    if (fs::exists(status) && status.type() != fs::file_type::regular)
        return Quoted(path) + " exists and is not a regular file; accepted: a new file or a regular file";
    const fs::path folder = FolderOf(path);
    if (!fs::is_directory(folder, ec))
        return "folder " + Quoted(folder) + " does not exist; accepted: a file in an existing folder";
    // Creating and renaming a file in the folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "folder " + Quoted(folder) + " cannot be written: " + std::strerror(errno);
    return {};
}

std::string ReplaceFile(const fs::path& path, std::span<const unsigned char> bytes)
{
    std::string name = ".";
    name += path.filename().string();
    // mkstemp replaces the six X's, so "chart.png" gets a hidden sibling such as
    // ".chart.png.part-" plus six characters.
    name += ".part-XXXXXX";
    std::string part = (FolderOf(path) / name).string();
    const int fd = mkstemp(part.data());
    if (fd < 0) return "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    // mkstemp makes the file 0600, and 0644 lets others read the picture. error keeps the first
    // errno met, and each later step runs only while it is zero.
    int error = fchmod(fd, 0644) == 0 ? platform::WriteAll(fd, bytes) : errno;
    // close runs even after a failed write, so the descriptor is always released. Its own failure
    // counts only when nothing failed before it.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(part.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return {};
    // On any failure the part file goes and the target keeps its old content.
    platform::RemoveQuietly(part);
    return "cannot write " + Quoted(path) + ": " + std::strerror(error);
}

}  // namespace korvex::plot
