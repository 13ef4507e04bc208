// Construction of the batch window: menu bar, log pane and bottom bar.
#include "korvex/batch/window/batch_window.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

#include "korvex/batch/window/placement.h"
#include "korvex/share/title_bar.h"

namespace korvex::batch {
namespace {

// Fixed height of the bottom bar; its children are placed by absolute geometry within it.
constexpr int kButtonBarHeight = 29;
constexpr int kLogFontPixels = 9;

// Grey-bordered white trough with a chunk shaded in a left-to-right green gradient.
constexpr const char* kProgressStyle =
    "QProgressBar { border: 1px solid #8c8c8c; background: #ffffff; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
    " stop:0 #B9FFB9, stop:1 #009700); }";

QPushButton* MakeButton(const QString& caption, QRect place, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(place);
    // Keeps the button from becoming the dialog's default when focused, so Enter does not press
    // it.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// host_ is initialised before session_ in declaration order. The session gets a lambda that runs
// each run through host.calculate, plus this window as its frontend. The lambda captures host by
// reference, so host must outlive the window.
BatchWindow::BatchWindow(BatchHost& host, QWidget* parent)
    : QDialog(parent, share::kToolWindowFlags),
      host_(host),
      session_(std::make_unique<BatchSession>(
          [&host](const korvex::RunRequest& request) { return host.calculate(request); },
          static_cast<SessionFrontend&>(*this)))
{
    setWindowTitle(QStringLiteral(" Batchmode"));
    createActions();
    createMenus();
    createLogPane();
    // Width is the fixed client width; height is the client height plus the menu bar's hinted
    // height. menus must exist before this line, hence createMenus first.
    setFixedSize(kBatchClientWidth, kBatchClientHeight + menus->sizeHint().height());
    // Must come after every create step: it dereferences every part, and a part still null would
    // crash here.
    nameChildren();
    share::DeclareToolWindow(*this);
}

// Object names let tests find the parts without public members.
void BatchWindow::nameChildren()
{
    // Lists every widget, menu and action, paired with the object name a test looks it up by.
    const std::pair<QObject*, const char*> parts[] = {
        {logPane, "logPane"}, {topRule, "topRule"}, {okButton, "okButton"}, {startButton, "startButton"},
        {breakButton, "breakButton"}, {sizeLabel, "sizeLabel"}, {runCountList, "runCountList"},
        {progressBar, "progressBar"}, {menus, "menus"}, {fileMenu, "fileMenu"}, {optionsMenu, "optionsMenu"},
        {screenshotMenu, "screenshotMenu"}, {saveAct, "saveAct"}, {exitAct, "exitAct"}, {clearAllAct, "clearAllAct"},
        {copyAllAct, "copyAllAct"}, {shotToClipboardAct, "shotToClipboardAct"}, {shotToFileAct, "shotToFileAct"}};
    for (const auto& [part, name] : parts) part->setObjectName(QLatin1String(name));
}

BatchWindow::~BatchWindow() = default;

void BatchWindow::createActions()
{
    // Each action is owned by the window and connected to its slot before createMenus adds it to a
    // menu.
    saveAct = new QAction(QStringLiteral("Save"), this);
    connect(saveAct, &QAction::triggered, this, &BatchWindow::onSave);
    exitAct = new QAction(QStringLiteral("Exit"), this);
    connect(exitAct, &QAction::triggered, this, &BatchWindow::onExit);
    clearAllAct = new QAction(QStringLiteral("Clear all"), this);
    connect(clearAllAct, &QAction::triggered, this, &BatchWindow::onClearAll);
    copyAllAct = new QAction(QStringLiteral("Copy all"), this);
    connect(copyAllAct, &QAction::triggered, this, &BatchWindow::onCopyAll);
    shotToClipboardAct = new QAction(QStringLiteral("... save to Clipboard"), this);
    connect(shotToClipboardAct, &QAction::triggered, this, &BatchWindow::onShotToClipboard);
    shotToFileAct = new QAction(QStringLiteral("... save to File"), this);
    connect(shotToFileAct, &QAction::triggered, this, &BatchWindow::onShotToFile);
}

void BatchWindow::createMenus()
{
    // Menus hold the actions from createActions, so this must run after it.
    menus = new QMenuBar(this);
    fileMenu = menus->addMenu(QStringLiteral("File"));
    fileMenu->addActions({saveAct, exitAct});
    optionsMenu = menus->addMenu(QStringLiteral("Options"));
    optionsMenu->addActions({clearAllAct, copyAllAct});
    screenshotMenu = menus->addMenu(QStringLiteral("Screenshot"));
    screenshotMenu->addActions({shotToClipboardAct, shotToFileAct});
}

void BatchWindow::createLogPane()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The layout places the menu bar above all its rows, outside the contents.
    column->setMenuBar(menus);

    topRule = new QFrame(this);
    topRule->setFrameShape(QFrame::HLine);
    topRule->setFrameShadow(QFrame::Sunken);
    topRule->setFixedHeight(2);
    column->addWidget(topRule);

    logPane = new QPlainTextEdit(this);
    logPane->setReadOnly(true);
    logPane->setFrameShape(QFrame::NoFrame);
    logPane->setLineWrapMode(QPlainTextEdit::NoWrap);
    logPane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Centres every log line horizontally and never wraps it; the horizontal scroll bar is off, so
    // overlong lines are cut off.
    QTextOption centred = logPane->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::NoWrap);
    logPane->document()->setDefaultTextOption(centred);
    QFont bold = logPane->font();
    bold.setBold(true);
    bold.setPixelSize(kLogFontPixels);
    logPane->setFont(bold);
    // Black text on a pale yellow base.
    QPalette paper = logPane->palette();
    paper.setColor(QPalette::Base, QColor(255, 255, 223));
    paper.setColor(QPalette::Text, Qt::black);
    logPane->setPalette(paper);
    // Stretch 1 gives the log pane all the height left after the rule and the bar.
    column->addWidget(logPane, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kButtonBarHeight);
    createButtonBar(bar);
    column->addWidget(bar);
}

void BatchWindow::createButtonBar(QWidget* bar)
{
    // Buttons are 54 by 21 at x 4 and 62, with 4-pixel gaps.
    okButton = MakeButton(QStringLiteral("OK"), {4, 4, 54, 21}, bar);
    connect(okButton, &QPushButton::clicked, this, &BatchWindow::onOk);
    startButton = MakeButton(QStringLiteral("Start"), {62, 4, 54, 21}, bar);
    connect(startButton, &QPushButton::clicked, this, &BatchWindow::onStart);
    // Break occupies Start's exact rectangle and starts hidden; setRunning shows one or the other.
    breakButton = MakeButton(QStringLiteral("Break"), {62, 4, 54, 21}, bar);
    connect(breakButton, &QPushButton::clicked, this, &BatchWindow::onBreak);
    breakButton->hide();

    sizeLabel = new QLabel(bar);
    sizeLabel->setGeometry(120, 4, 56, 21);
    sizeLabel->setAlignment(Qt::AlignCenter);
    sizeLabel->setTextFormat(Qt::PlainText);
    QFont bold = sizeLabel->font();
    bold.setBold(true);
    sizeLabel->setFont(bold);

    runCountList = new QComboBox(bar);
    runCountList->setGeometry(180, 4, 48, 21);
    // One entry per allowed run count, in kBatchRunCounts order, so index 0 matches run_count_'s
    // initial value.
    for (const int runs : kBatchRunCounts) runCountList->addItem(QStringLiteral(" x%1").arg(runs));
    runCountList->setCurrentIndex(0);
    // The index is -1 when the list has no current entry; the range check leaves run_count_
    // unchanged then.
    connect(runCountList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(kBatchRunCounts.size()))
            run_count_ = kBatchRunCounts[static_cast<std::size_t>(index)];
    });

    progressBar = new QProgressBar(bar);
    progressBar->setGeometry(232, 6, 133, 17);
    // Initial range only; ShowProgress sets the maximum the session reports.
    progressBar->setRange(0, 3);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setStyleSheet(QString::fromLatin1(kProgressStyle));
}

}  // namespace korvex::batch
