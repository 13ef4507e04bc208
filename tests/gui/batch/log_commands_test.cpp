/*
 * Covers the batch window's log commands and screenshots against a fresh temporary folder. SetUp
 * replaces both file choosers with lambdas that record the proposed name, count the calls and
 * return answer_, where an empty answer acts as a cancelled dialog. A BoxAnswerer is created where
 * a command may open a message box, and it records and closes the box so the test never blocks.
 * The tests check the bytes written to disk or the clipboard, which commands refuse to act on an
 * empty log, error handling on unwritable targets, and the pictures of the main window with the
 * batch window composed over it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stdlib.h>

#include "batch_window_fixture.h"
#include "jpeg_probe.h"
#include "korvex/batch/window/log_dialog.h"
#include "korvex/batch/window/overlay_capture.h"
#include "qt_test_support.h"
#include "gui_children.h"

namespace korvex::batch {
namespace {

using korvex::testing::Child;

using namespace korvex::batch::testing;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so CR LF pairs and single high bytes are compared as written.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted so that folder listings compare the same whatever order the file system returns.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BatchLogCommandsTest : public BatchWindowTest {
protected:
    void SetUp() override
    {
        BatchWindowTest::SetUp();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a mutable
        // std::string.
        std::string templ = (fs::temp_directory_path() / "korvex-batchlog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // Both choosers share the same recorder, so asked_ counts requests for log names and
        // screenshot names alike.
        batch->setLogPathChooser([this](QWidget*, const QString& proposed) {
            proposed_ = proposed;
            ++asked_;
            return answer_;
        });
        batch->setScreenshotPathChooser([this](QWidget*, const QString& proposed) {
            proposed_ = proposed;
            ++asked_;
            return answer_;
        });
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds a path inside this test's temporary folder.
    QString PathIn(const std::string& name) const { return QString::fromStdString((dir_ / name).string()); }

    fs::path dir_;
    // When empty, the chooser reports a cancel.
    std::optional<QString> answer_;
    QString proposed_;
    int asked_ = 0;
};

// A menu entry and the exact text its box must show when the log is empty.
struct EmptyCase {
    const char* name;
    const char* action;  // object name of the menu entry
    const char* message;
};

class BatchEmptyLog : public BatchLogCommandsTest, public ::testing::WithParamInterface<EmptyCase> {};

// On an empty log each command shows one information box with only Cancel, and never asks for a
// path or touches files or the clipboard.
TEST_P(BatchEmptyLog, CommandSaysThereIsNothingAndDoesNothing)
{
    answer_ = PathIn("log");
    QGuiApplication::clipboard()->clear();
    BoxAnswerer boxes;
    Child<QAction>(*batch, GetParam().action)->trigger();
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastText(), QString::fromLatin1(GetParam().message));
    EXPECT_EQ(boxes.lastIcon(), QMessageBox::Information);
    // BoxAnswerer joins the button captions with ';' after removing the '&' markers.
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("Cancel;"));
    EXPECT_EQ(asked_, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

// The boxes show the carriage return as a line break.
INSTANTIATE_TEST_SUITE_P(
    Commands, BatchEmptyLog,
    ::testing::Values(EmptyCase{"Save", "saveAct", "\n  Nothing to save!  "},
                      EmptyCase{"CopyAll", "copyAllAct", "\n  Nothing to copy!  "},
                      EmptyCase{"ScreenshotToClipboard", "shotToClipboardAct", "\n  Nothing to copy!  "},
                      EmptyCase{"ScreenshotToFile", "shotToFileAct", "\n  Nothing to save!  "}),
    [](const auto& info) { return std::string(info.param.name); });

// These commands do nothing that needs a log, so they open no box even when it is empty.
TEST_F(BatchLogCommandsTest, ClearExitAndOkNeedNoLog)
{
    BoxAnswerer boxes;
    batch->show();
    Child<QAction>(*batch, "clearAllAct")->trigger();
    Child<QAction>(*batch, "exitAct")->trigger();
    EXPECT_FALSE(batch->isVisible());
    batch->show();
    Child<QPushButton>(*batch, "okButton")->click();
    EXPECT_FALSE(batch->isVisible());
    // Lets the answerer's 20 ms timer have a chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(BatchLogCommandsTest, SaveWritesWindows1252WithCrLfUnderTheChosenName)
{
    StartBatch();
    answer_ = PathIn("batch.txt");
    Child<QAction>(*batch, "saveAct")->trigger();

    EXPECT_EQ(asked_, 1);
    // The proposed name is the product name, "Multi (batch)" and the date and time, with no
    // extension.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Korvex² Multi \\(batch\\) \\d{1,2}-\\d{1,2}-\\d\\d \\d\\d-\\d\\d-\\d\\d$"))
                    .match(proposed_)
                    .hasMatch())
        << proposed_.toStdString();
    const std::string bytes = ReadBytes(dir_ / "batch.txt");
    std::string expected;
    for (std::string line : batch->Log().Lines()) {
        // In Windows-1252 each U+00AF is the single byte 0xAF, so the UTF-8 macron rule shrinks to
        // 37 bytes.
        if (line == Macrons()) line = std::string(37, '\xAF');
        expected += line + "\r\n";
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_NE(bytes.find(std::string(37, '\xAF') + "\r\n###### [STOP  1M batch: "), std::string::npos);
    // 0xC2 is the lead byte of the macron in UTF-8, so finding it would mean the text was written
    // unconverted.
    EXPECT_EQ(bytes.find('\xC2'), std::string::npos) << "no UTF-8 in the file";
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"batch.txt"});
}

TEST_F(BatchLogCommandsTest, SaveReplacesAnExistingFileWhole)
{
    // The old file is far longer than the new log, so any leftover 'x' bytes would show it was not
    // truncated.
    std::ofstream(dir_ / "old.txt") << std::string(5000, 'x');
    batch->RunEvaluated(host.results[0]);
    answer_ = PathIn("old.txt");
    batch->onSave();
    EXPECT_EQ(ReadBytes(dir_ / "old.txt"),
              kTildes + "\r\n[S] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]\r\n" + kTildes + "\r\n");
}

TEST_F(BatchLogCommandsTest, CancelledSaveWritesNothing)
{
    batch->RunEvaluated(host.results[0]);
    answer_.reset();
    batch->onSave();
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(fs::is_empty(dir_));
}

struct UnwritableCase {
    const char* name;
    const char* target;  // inside the test folder
};

class BatchUnwritableLog : public BatchLogCommandsTest, public ::testing::WithParamInterface<UnwritableCase> {};

// The save fails with a critical box naming the target, leaves no new or partial file, and keeps
// the log as it was.
TEST_P(BatchUnwritableLog, ShowsTheErrorAndLeavesNoPartialFile)
{
    fs::create_directory(dir_ / "folder");
    batch->RunEvaluated(host.results[0]);
    const auto before = FolderEntries(dir_);
    const Lines log_before = batch->Log().Lines();
    answer_ = PathIn(GetParam().target);
    BoxAnswerer boxes;
    batch->onSave();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastIcon(), QMessageBox::Critical);
    EXPECT_TRUE(boxes.lastText().contains(QString::fromLatin1(GetParam().target))) << boxes.lastText().toStdString();
    EXPECT_EQ(FolderEntries(dir_), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    EXPECT_EQ(batch->Log().Lines(), log_before);
    // Calling saveLog directly on the same path must also report failure.
    EXPECT_FALSE(batch->saveLog(*answer_));
}

// A target in a folder that does not exist, and a target that is itself a folder.
INSTANTIATE_TEST_SUITE_P(Targets, BatchUnwritableLog,
                         ::testing::Values(UnwritableCase{"MissingFolder", "missing/batch.txt"},
                                           UnwritableCase{"TargetIsAFolder", "folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The save dialog proposes the given name with .txt, asks before overwriting and can be resized.
TEST(BatchLogDialog, AsksForATxtFileUnderTheProposedName)
{
    QFileDialog dialog;
    const QString proposed = QStringLiteral("Korvex² Multi (batch) 5-3-27 09-05-07");
    ConfigureLogDialog(dialog, proposed);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save batch data"));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("*.txt")});
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("txt"));
    EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_FALSE(dialog.testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_TRUE(dialog.selectedFiles().front().endsWith(QLatin1Char('/') + proposed + QStringLiteral(".txt")))
        << dialog.selectedFiles().front().toStdString();
}

TEST_F(BatchLogCommandsTest, CopyAllPutsTheLinesWithCrLfOnTheClipboard)
{
    batch->RunEvaluated(host.results[0]);
    batch->RunEvaluated(host.results[1]);
    Child<QAction>(*batch, "copyAllAct")->trigger();
    // Unlike the saved file, the clipboard text has no CR LF after its last line.
    const QString expected = QString::fromStdString(
        kTildes + "\r\n[S] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]\r\n" + kTildes + "\r\n" +
        kTildes + "\r\n[S] - [1M score: 1240.1 K/sec.] - [00:00:00:825:731] - [OK!]\r\n" + kTildes);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST_F(BatchLogCommandsTest, ClearAllEmptiesLogPaneAndProgress)
{
    StartBatch();
    ASSERT_EQ(Child<QProgressBar>(*batch, "progressBar")->value(), 3);
    BoxAnswerer boxes;
    Child<QAction>(*batch, "clearAllAct")->trigger();
    EXPECT_TRUE(Child<QPlainTextEdit>(*batch, "logPane")->toPlainText().isEmpty());
    EXPECT_TRUE(batch->Log().Empty());
    EXPECT_EQ(Child<QProgressBar>(*batch, "progressBar")->value(), 0);
    batch->onSave();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n  Nothing to save!  "));
}

// Taking the picture first moves the window back to its usual spot over the main window: (115,225)
// with the fixture's geometry.
TEST_F(BatchLogCommandsTest, ScreenshotToClipboardPlacesTheWindowAgainAndPhotographsTheMainWindow)
{
    host.main.show();
    batch->RunEvaluated(host.results[0]);  // a log of one single-run entry
    batch->show();
    batch->move(0, 0);
    QGuiApplication::clipboard()->clear();
    Child<QAction>(*batch, "shotToClipboardAct")->trigger();
    EXPECT_EQ(batch->pos(), QPoint(115, 225));
    const QImage held = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(held.isNull());
    // The picture covers the main window's frame in device pixels, so a high-DPI screen scales the
    // expected size.
    EXPECT_EQ(held.size(), host.main.frameGeometry().size() * host.main.devicePixelRatio());
}

TEST_F(BatchLogCommandsTest, ScreenshotToFileIsAJpegOfTheMainWindow)
{
    host.main.show();
    batch->RunEvaluated(host.results[0]);
    batch->show();
    // The answer has no extension, and the file must appear as shot.jpg.
    answer_ = PathIn("shot");
    Child<QAction>(*batch, "shotToFileAct")->trigger();
    EXPECT_EQ(asked_, 1);
    // Only the shape of the proposed name is checked, because its last part varies.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Korvex2_[0-9a-n]\\d{4}$")).match(proposed_).hasMatch())
        << proposed_.toStdString();
    const std::string bytes = ReadBytes(dir_ / "shot.jpg");
    const auto jpeg = korvex::testing::DecodeJpeg(
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    const QSize frame = host.main.frameGeometry().size() * host.main.devicePixelRatio();
    EXPECT_EQ(jpeg.width, frame.width());
    EXPECT_EQ(jpeg.height, frame.height());
}

// The main window is filled with a plain colour so the composed picture can be probed pixel by
// pixel.
TEST_F(BatchLogCommandsTest, ComposedPictureShowsTheBatchWindowOverTheMainWindow)
{
    QPalette green = host.main.palette();
    green.setColor(QPalette::Window, QColor(0, 151, 0));
    host.main.setPalette(green);
    host.main.setAutoFillBackground(true);
    host.main.show();
    batch->show();
    const QImage picture = ComposeWindows(host.main, *batch).convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    // The centre of the pane's viewport, in batch-window coordinates, is then moved into the main
    // window's coordinates by adding the offset between the two windows.
    const QPoint pane = Child<QPlainTextEdit>(*batch, "logPane")->viewport()->mapTo(batch.get(), Child<QPlainTextEdit>(*batch, "logPane")->viewport()->rect().center());
    const QPoint inside = (batch->pos() - host.main.pos() + pane) * ratio;
    EXPECT_EQ(QColor(picture.pixel(inside)), QColor(255, 255, 223));
    // Near the picture's top-left corner nothing covers the main window, so its own colour shows.
    EXPECT_EQ(QColor(picture.pixel(QPoint(2, 2) * ratio)), QColor(0, 151, 0));
}

}  // namespace
}  // namespace korvex::batch
