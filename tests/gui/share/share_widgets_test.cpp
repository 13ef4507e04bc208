/*
 * Exercises the shared widgets and helpers under a headless application: the About box's texts,
 * layout and title bar, message box width, Enter handling by DesktopConventions, the link label,
 * opening web pages, saving a screenshot through a chooser callback, and the clipboard. Modal
 * boxes are answered by a ModalAnswerer, which records each box's width, text, icon and buttons
 * before closing it, so the code under test returns without a person. Where an open must succeed,
 * CatchHttp takes the address and keeps it in its catcher's opened list. main hands every test to
 * RunWidgetTests so they run inside one application.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include <stdlib.h>

#include "jpeg_probe.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/share/about_box.h"
#include "korvex/share/desktop_conventions.h"
#include "korvex/share/message_box.h"
#include "korvex/share/screenshot.h"
#include "korvex/share/title_bar.h"
#include "korvex/share/url_label.h"
#include "korvex/share/web_open.h"
#include "gui_children.h"
#include "gui_url_catcher.h"
#include "qt_test_support.h"

namespace korvex::share {
namespace {

using korvex::testing::CatchHttp;
using korvex::testing::UrlCatcher;

using korvex::testing::Child;

namespace fs = std::filesystem;


// A 120 by 50 picture in one colour with its left 60 columns painted in another; after saving or
// copying only its size is checked.
QImage TestPicture()
{
    QImage picture(120, 50, QImage::Format_ARGB32);
    picture.fill(QColor(0x00, 0x97, 0x00));
    QPainter(&picture).fillRect(0, 0, 60, 50, QColor(0xB9, 0xFF, 0xB9));
    return picture;
}

// Texts and a plain 32 by 32 icon for the About box; the title, the version and the first address
// reappear verbatim in its labels.
AboutTexts SampleTexts()
{
    QPixmap icon(32, 32);
    icon.fill(Qt::green);
    return {QStringLiteral("Korvex² - PreView - Multi"), QStringLiteral("v1.55"),
            QStringLiteral("korvex2.example.org"), QStringLiteral("http://siv.example.org/"), icon};
}

TEST(AboutBox, ShowsTitleVersionAndSivNotice)
{
    AboutBox about(SampleTexts(), nullptr);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About ..."));
    EXPECT_EQ(Child<QLabel>(about, "titleLabel")->text(), QStringLiteral("Korvex² - PreView - Multi"));
    EXPECT_EQ(Child<QLabel>(about, "versionLabel")->text(), QStringLiteral("v1.55"));
    // The notice label is composed from the title followed by a fixed phrase.
    EXPECT_EQ(Child<QLabel>(about, "sivLink")->text(), QStringLiteral("Korvex² - PreView - Multi uses portions of SIV"));
    EXPECT_EQ(Child<QLabel>(about, "webLink")->text(), QStringLiteral("korvex2.example.org"));
    EXPECT_EQ(Child<QPushButton>(about, "okButton")->text(), QStringLiteral("OK"));
    EXPECT_EQ(about.size(), QSize(247, 125));
}

TEST(AboutBox, EveryPartKeepsClearOfItsNeighboursAndTheEdges)
{
    AboutBox about(SampleTexts(), nullptr);
    const auto* icon = about.findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    const QRect box = about.rect();
    // QRect::bottom is the last row inside, so bottom + 3 <= top leaves at least two empty rows
    // between icon and notice, while bottom + 1 <= top only forbids overlap.
    EXPECT_LE(icon->geometry().bottom() + 3, Child<QLabel>(about, "sivLink")->geometry().top());
    EXPECT_LE(Child<QLabel>(about, "sivLink")->geometry().bottom() + 1, Child<QPushButton>(about, "okButton")->geometry().top());
    EXPECT_GE(box.right() - Child<QLabel>(about, "webLink")->geometry().right(), 8);
    EXPECT_GE(box.bottom() - Child<QPushButton>(about, "okButton")->geometry().bottom(), 2);
    // findChildren searches recursively by default, so every widget at any depth must lie wholly
    // inside the dialog.
    for (const QWidget* part : about.findChildren<QWidget*>())
        EXPECT_TRUE(box.contains(part->geometry())) << part->metaObject()->className();
}

// Only a close box: no minimize or maximize hint, and a size that cannot change
// (a window manager offers maximize only to windows it may resize).
void ExpectCloseBoxOnly(const QWidget& window)
{
    // CustomizeWindowHint turns off Qt's default title bar hints, so only the hints set explicitly
    // count in the checks below.
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes make the window fixed-size.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST(AboutBox, TitleBarHasOnlyTheCloseBox)
{
    AboutBox about(SampleTexts(), nullptr);
    ExpectCloseBoxOnly(about);
    // WindowType_Mask strips the hint bits, so the type itself must be exactly Tool.
    EXPECT_EQ(about.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
}

TEST(TitleBars, ToolWindowsAreToolbarsUnderOpenboxOnly)
{
    // Three window types are expected in this order, the usual order of preference for a window
    // type list.
    const std::vector<std::string_view> openbox{"_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_UTILITY",
                                                "_NET_WM_WINDOW_TYPE_NORMAL"};
    EXPECT_EQ(ToolWindowTypes("Openbox"), openbox);
    // The match is exact and case-sensitive: lowercase "openbox" and an empty name get no types.
    for (const char* other : {"", "KWin", "GNOME Shell", "Xfwm4", "openbox"})
        EXPECT_TRUE(ToolWindowTypes(other).empty()) << other;
}

TEST(TitleBars, TheMainWindowMayMinimizeButNeverMaximize)
{
    // The flags are a constant, so they are checked without building a window.
    EXPECT_TRUE(kMainWindowFlags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(kMainWindowFlags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(kMainWindowFlags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(kMainWindowFlags & Qt::WindowMaximizeButtonHint);
}

TEST(AboutBox, OkCloses)
{
    AboutBox about(SampleTexts(), nullptr);
    about.show();
    // click() emits clicked at once, so the result and the hidden state can be read straight after
    // it.
    Child<QPushButton>(about, "okButton")->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

TEST(MessageBox, IsWideEnoughForItsTitleBesideTheWindowManagersButtons)
{
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Korvex² - PreView - Multi"));
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int title_width = QFontMetrics(bold).horizontalAdvance(parent.windowTitle());
    int box_width = 0;
    // The box is modal, so ShowMessage returns only after the answerer's timer has recorded its
    // width and closed it.
    korvex::testing::ModalAnswerer boxes([&](QWidget* modal) { box_width = modal->width(); });
    ShowMessage(&parent, QMessageBox::Information, "\r Ok ", QMessageBox::Ok);
    ASSERT_EQ(boxes.count(), 1);
    // The box must be at least 100 pixels wider than the title set in bold.
    EXPECT_GE(box_width, title_width + 100);
}

// Runs the event loop for `ms` milliseconds (an animated click takes 100).
void Wait(int ms)
{
    // A local event loop keeps timers and posted events running during the wait, which a sleep
    // would not; the single shot quits it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(DesktopConventions, EnterAndKeypadEnterPressTheFocusedButton)
{
    struct KeyCase {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        int clicks;
    };
    // Only plain or keypad Enter on an enabled button clicks it; Ctrl+Enter, a disabled button and
    // another key give none, and the other button is never clicked.
    const KeyCase cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, true, 0},
        {"Enter on a disabled button", Qt::Key_Return, Qt::NoModifier, false, 0},
        {"another key", Qt::Key_A, Qt::NoModifier, true, 0},
    };
    // Stays alive across all cases, since the Enter handling under test is its doing.
    const DesktopConventions conventions(qApp);
    for (const auto& c : cases) {
        // A fresh window per case keeps clicks of earlier cases out of the counters.
        QWidget window;  // a plain window, not a dialog: Qt itself gives Enter no meaning here
        auto* focused = new QPushButton(QStringLiteral("Calculate"), &window);
        auto* other = new QPushButton(QStringLiteral("Break"), &window);
        other->move(0, 30);
        int focused_clicks = 0;
        int other_clicks = 0;
        QObject::connect(focused, &QPushButton::clicked, [&] { ++focused_clicks; });
        QObject::connect(other, &QPushButton::clicked, [&] { ++other_clicks; });
        window.show();
        // The window is made active first, so setFocus makes the button the application's focus
        // widget, which the assertion checks.
        QApplication::setActiveWindow(&window);
        focused->setFocus();
        ASSERT_TRUE(focused->hasFocus()) << c.what;
        // The key event is sent straight to the button, whatever becomes of the focus once it is
        // disabled.
        focused->setEnabled(c.enabled);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(focused, &press);
        // 250 ms is more than the 100 ms an animated click takes, so an expected click has landed
        // before the counts are read.
        Wait(250);
        EXPECT_EQ(focused_clicks, c.clicks) << c.what;
        EXPECT_EQ(other_clicks, 0) << c.what;
    }
}

TEST(DesktopConventions, QtsOwnBoxesGetRoomForTheirTitleAsOursDo)
{
    // The file dialog asks before overwriting with a box of Qt's own, titled like
    // the dialog and as narrow as its short question.
    const QString title = QStringLiteral("Save Korvex² Screenshot");
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int title_width = QFontMetrics(bold).horizontalAdvance(title);
    // This box is QMessageBox::warning, not ShowMessage; the same 100-pixel margin is required
    // while a DesktopConventions object exists.
    const DesktopConventions conventions(qApp);
    int box_width = 0;
    korvex::testing::ModalAnswerer boxes([&](QWidget* modal) { box_width = modal->width(); });
    QMessageBox::warning(nullptr, title, QStringLiteral("Replace?"), QMessageBox::Yes | QMessageBox::No);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_GE(box_width, title_width + 100);
}

TEST(UrlLabel, ClickOpensItsAddress)
{
    // Takes the http address the click opens, so nothing reaches a browser and the address can be
    // checked.
    CatchHttp http;
    UrlLabel label(QStringLiteral("korvex2.example.org"), QStringLiteral("http://korvex2.example.org"), true);
    label.resize(120, 14);
    // Press and release use one local point, with its global point mapped from it so both agree.
    const QPointF inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, label.mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, label.mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    // The colour is read between press and release: red while the button is down.
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    QApplication::sendEvent(&label, &release);
    // After the release exactly one address has been opened, the label's second text.
    ASSERT_EQ(http.catcher.opened.size(), 1);
    EXPECT_EQ(http.catcher.opened.front(), QUrl(QStringLiteral("http://korvex2.example.org")));
    EXPECT_TRUE(label.font().underline());
}

TEST(WebOpen, AcceptedAddressShowsNoBox)
{
    CatchHttp http;
    korvex::testing::ModalAnswerer boxes;
    // The path is compared on its own to show it passes through unchanged.
    EXPECT_TRUE(OpenWebPage(nullptr, "http://korvex2.example.org/pages/faq.php"));
    EXPECT_EQ(boxes.count(), 0);
    ASSERT_EQ(http.catcher.opened.size(), 1);
    EXPECT_EQ(http.catcher.opened.front().path(), QStringLiteral("/pages/faq.php"));
}

TEST(WebOpen, RefusedAddressShowsCannotOpenBox)
{
    // The offscreen platform has no browser to hand addresses to.
    korvex::testing::ModalAnswerer boxes;
    // Without CatchHttp the open fails, so OpenWebPage returns false after one information box
    // with only an OK button.
    EXPECT_FALSE(OpenWebPage(nullptr, "http://korvex2.example.org/pages/faq.php"));
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n Cannot open Web page  "));
    EXPECT_EQ(boxes.lastIcon(), QMessageBox::Information);
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("OK;"));
}

// Each test gets its own private folder, removed with its content in TearDown, so the emptiness
// checks see only what SaveScreenshot wrote.
class SaveScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<korvex::platform::PrivateTempDir>();
        dir_ = scratch_->Path();
    }
    void TearDown() override { scratch_.reset(); }

    // Builds a chooser that records the proposed name and answers with a path inside the test
    // folder, without asking anyone.
    SavePathChooser ChooseIn(const char* name)
    {
        return [this, name](QWidget*, const QString& proposed) {
            proposed_ = proposed;
            return std::optional<QString>(QString::fromStdString((dir_ / name).string()));
        };
    }

    std::unique_ptr<korvex::platform::PrivateTempDir> scratch_;  // removed with its content

    fs::path dir_;
    QString proposed_;
};

TEST_F(SaveScreenshotTest, WritesJpegOfThePictureAndProposesTimeStampedName)
{
    const auto written = SaveScreenshot(nullptr, TestPicture(), ChooseIn("result"));
    ASSERT_TRUE(written.has_value());
    // The answer "result" has no extension, and the file is written as result.jpg.
    EXPECT_EQ(fs::path(written->toStdString()), dir_ / "result.jpg");
    EXPECT_TRUE(proposed_.startsWith(QStringLiteral("Korvex2_")));
    // 13 characters: the 8 of "Korvex2_" plus five more; only the length is checked, not the form
    // of the stamp.
    EXPECT_EQ(proposed_.size(), 13);
    std::ifstream in(dir_ / "result.jpg", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Decoding the bytes proves a JPEG of the picture's full 120 by 50 size was written, not just
    // any file.
    const auto decoded = korvex::testing::DecodeJpeg(bytes);
    EXPECT_EQ(decoded.width, 120);
    EXPECT_EQ(decoded.height, 50);
}

TEST_F(SaveScreenshotTest, CancelledDialogWritesNothing)
{
    // A chooser answering with an empty optional stands for a cancelled dialog.
    const auto written = SaveScreenshot(nullptr, TestPicture(),
                                        [](QWidget*, const QString&) { return std::optional<QString>(); });
    EXPECT_FALSE(written.has_value());
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SaveScreenshotTest, FailedWriteShowsErrorAndLeavesNoFile)
{
    korvex::testing::ModalAnswerer boxes;
    // No folder named "missing" exists in the test folder, so the write must fail.
    const auto written = SaveScreenshot(nullptr, TestPicture(), ChooseIn("missing/shot.jpg"));
    EXPECT_FALSE(written.has_value());
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastIcon(), QMessageBox::Critical);
    // The critical box names the file, and the folder stays empty, so no part file is left behind.
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("shot.jpg")));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST(Clipboard, HoldsThePicture)
{
    // Clearing first ensures the picture read back was put there by CopyToClipboard.
    QGuiApplication::clipboard()->clear();
    CopyToClipboard(TestPicture());
    const QImage held = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held.size(), QSize(120, 50));
}

}  // namespace
}  // namespace korvex::share

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest runs first and removes the flags it knows from argc and argv before
    // QApplication sees them.
    return korvex::testing::RunWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}

