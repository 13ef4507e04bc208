// Construction of the main window: layout, menus and status bar.
#include "korvex/window/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "korvex/batch/window/batch_window.h"
#include "korvex/share/qt_text.h"
#include "korvex/share/title_bar.h"
#include "korvex/share/url_label.h"
#include "korvex/share/web_links.h"
#include "korvex/window/app_look.h"
#include "korvex/window/settings_store.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {
namespace {


// Creates a label at a fixed pixel place, owned by `parent`, with its own bold flag and text
// colour.
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place, bool bold, QColor colour)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from reading a value as rich text when it contains markup-like
    // characters.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    // The widget's current font is copied, so only the weight changes. The colour is set through
    // the palette's WindowText role.
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

QFrame* MakeLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Returns the same widget so it can be sized inline inside addWidget.
QWidget* FixedHeight(QWidget* widget, int height)
{
    widget->setFixedHeight(height);
    return widget;
}

}  // namespace

// The order of steps matters here. Actions must exist before createMenus adds them. The column
// layout must be set on `central` before createReportArea looks it up. The controller gets `*this`
// only after every widget it may drive exists. nameChildren runs last because it dereferences
// every part.
MainWindow::MainWindow(WindowServices services, QWidget* parent)
    : QMainWindow(parent, share::kMainWindowFlags),
      services_(std::move(services))
{
    // The settings are loaded once here. The status bar's web host and, later, startUp's
    // readSettings read settings_.
    settings_ = SettingsStore(services_.settings_file).Load();
    setWindowTitle(Q(kApplicationTitle));
    setWindowIcon(ApplicationWindowIcon());
    createActions();
    createMenus();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(central);
    createHeader(header);
    column->addWidget(FixedHeight(header, kHeaderHeight));
    // A 2 px sunken rule separates the header from the run panel.
    column->addWidget(FixedHeight(MakeLine(central), 2));
    auto* run_panel = new QWidget(central);
    createRunPanel(run_panel);
    column->addWidget(FixedHeight(run_panel, kRunPanelHeight));
    setCentralWidget(central);
    // This appends the pane, score strip and progress strip to the same column below the run
    // panel.
    createReportArea(central);
    createStatusBar();
    run_panel->setAttribute(Qt::WA_OpaquePaintEvent, false);

    // This is the designed outer size. fitOuterSize later shrinks the client area by the window
    // frame once it is known.
    setFixedSize(kWindowWidth, kWindowHeight);
    // No call may reach controller_ before this line, since resetReport and onCalculate
    // dereference it.
    controller_ = std::make_unique<RunController>(*this, services_.temp_dir, services_.controller);
    batch_window_ = std::make_unique<batch::BatchWindow>(*this, this);
    // Every pointer listed in nameChildren must be set by now, or setObjectName is called through
    // null.
    nameChildren();
}

// Object names let tests and style sheets find the parts without public members.
void MainWindow::nameChildren()
{
    const std::pair<QObject*, const char*> parts[] = {
        {topRule, "topRule"}, {cpuLabel, "cpuLabel"}, {memoryLabel, "memoryLabel"}, {osLabel, "osLabel"},
        {priorityLabel, "priorityLabel"}, {sizeList, "sizeList"}, {calculateButton, "calculateButton"},
        {breakButton, "breakButton"}, {calculatedLabel, "calculatedLabel"}, {displayedLabel, "displayedLabel"},
        {checksumLabel, "checksumLabel"}, {reportPane, "reportPane"}, {scoreLabel, "scoreLabel"},
        {warningLabel, "warningLabel"}, {progressBar, "progressBar"}, {fileMenu, "fileMenu"},
        {optionsMenu, "optionsMenu"}, {screenshotMenu, "screenshotMenu"}, {comparisonsMenu, "comparisonsMenu"},
        {helpMenu, "helpMenu"}, {resetAct, "resetAct"}, {exitAct, "exitAct"}, {priorityLowAct, "priorityLowAct"},
        {priorityNormalAct, "priorityNormalAct"}, {priorityHighAct, "priorityHighAct"}, {batchModeAct, "batchModeAct"},
        {shotToClipboardAct, "shotToClipboardAct"}, {shotToFileAct, "shotToFileAct"},
        {submitOnlineAct, "submitOnlineAct"}, {comparisonsAct, "comparisonsAct"}, {faqAct, "faqAct"},
        {feedbackAct, "feedbackAct"}, {aboutAct, "aboutAct"}};
    // QLatin1String wraps the literal without copying it; setObjectName makes its own QString.
    for (const auto& [part, name] : parts) part->setObjectName(QLatin1String(name));
    QLabel* const panels[] = {versionPanel, timePanel, hostPanel, noticePanel};
    // The panels are named statusPanel0 to statusPanel3, in the order version, time, host, notice.
    for (int i = 0; i < 4; ++i) panels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
}

MainWindow::~MainWindow()
{
    // SetControls pushes one override cursor while a run is busy. It is popped here if the window
    // goes away mid-run, so the application's cursor stack stays balanced.
    if (busy_cursor_) QApplication::restoreOverrideCursor();
}

void MainWindow::createActions()
{
    resetAct = new QAction(QStringLiteral("Reset"), this);
    connect(resetAct, &QAction::triggered, this, &MainWindow::onReset);
    exitAct = new QAction(QStringLiteral("Exit"), this);
    connect(exitAct, &QAction::triggered, this, &MainWindow::onExit);

    // In an exclusive group, checking one priority item unchecks the others. checkPriorityItem
    // relies on this to show a single priority.
    priority_group_ = new QActionGroup(this);
    priority_group_->setExclusive(true);
    // Each priority item is checkable, belongs to the group, and triggers its own handler.
    const auto priority_item = [this](const char* caption, void (MainWindow::*handler)()) {
        auto* action = new QAction(QString::fromLatin1(caption), priority_group_);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    priorityLowAct = priority_item("Priority LOW", &MainWindow::onPriorityLow);
    priorityNormalAct = priority_item("Priority NORMAL", &MainWindow::onPriorityNormal);
    priorityHighAct = priority_item("Priority HIGH", &MainWindow::onPriorityHigh);
    // Normal is shown until startUp reads the priority actually in force.
    priorityNormalAct->setChecked(true);
    batchModeAct = new QAction(QStringLiteral("Batchmode"), this);
    connect(batchModeAct, &QAction::triggered, this, &MainWindow::onBatchMode);

    shotToClipboardAct = new QAction(QStringLiteral("... save to Clipboard"), this);
    connect(shotToClipboardAct, &QAction::triggered, this, &MainWindow::onShotToClipboard);
    shotToFileAct = new QAction(QStringLiteral("... save to File"), this);
    connect(shotToFileAct, &QAction::triggered, this, &MainWindow::onShotToFile);
    submitOnlineAct = new QAction(QStringLiteral("... submit ONLINE (and get link)"), this);
    // This item is added to the Screenshot menu hidden and has no handler.
    submitOnlineAct->setVisible(false);

    // The caption starts with an empty core text. startUp replaces it once the header has supplied
    // core_text_.
    comparisonsAct = new QAction(Q(share::ComparisonsCaption("")), this);
    connect(comparisonsAct, &QAction::triggered, this, &MainWindow::onComparisons);

    faqAct = new QAction(QStringLiteral("FAQ"), this);
    connect(faqAct, &QAction::triggered, this, &MainWindow::onFaq);
    feedbackAct = new QAction(QStringLiteral("Feedback"), this);
    connect(feedbackAct, &QAction::triggered, this, &MainWindow::onFeedback);
    aboutAct = new QAction(QStringLiteral("About"), this);
    connect(aboutAct, &QAction::triggered, this, &MainWindow::onAbout);
}

void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    fileMenu->addActions({resetAct, exitAct});
    optionsMenu = menuBar()->addMenu(QStringLiteral("Options"));
    // The group's actions come in creation order: Low, Normal, High.
    optionsMenu->addActions(priority_group_->actions());
    optionsMenu->addSeparator();
    optionsMenu->addAction(batchModeAct);
    screenshotMenu = menuBar()->addMenu(QStringLiteral("Screenshot"));
    screenshotMenu->addActions({shotToClipboardAct, shotToFileAct, submitOnlineAct});
    comparisonsMenu = menuBar()->addMenu(QStringLiteral("Comparsions"));
    comparisonsMenu->addAction(comparisonsAct);
    helpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    helpMenu->addActions({faqAct, feedbackAct, aboutAct});
}

void MainWindow::createHeader(QWidget* header)
{
    topRule = MakeLine(header);
    topRule->setGeometry(0, 0, kWindowWidth, 2);
    const QColor navy(0x00, 0x00, 0x80);
    // The static captions are not kept. Only the value labels are stored, for later setText.
    MakeLabel(header, QStringLiteral("CPU : "), {6, 4, 52, 13}, true, navy);
    cpuLabel = MakeLabel(header, {}, {64, 4, 240, 13}, false, navy);
    MakeLabel(header, QStringLiteral("Priority : "), {306, 4, 50, 13}, true, navy);
    priorityLabel = MakeLabel(header, {}, {356, 4, 37, 13}, false, navy);
    MakeLabel(header, QStringLiteral("MEMORY :"), {6, 18, 58, 13}, true, navy);
    // Memory and OS values share kHeaderValueWidth. FitsLabel measures against the label width
    // when the lines are shortened.
    memoryLabel = MakeLabel(header, {}, {64, 18, kHeaderValueWidth, 13}, false, navy);
    MakeLabel(header, QStringLiteral("OS : "), {6, 32, 58, 13}, true, navy);
    osLabel = MakeLabel(header, {}, {64, 32, kHeaderValueWidth, 13}, false, navy);
}

void MainWindow::createRunPanel(QWidget* panel)
{
    MakeLabel(panel, QStringLiteral("Digits of PI"), {6, 3, 80, 13}, true, Qt::black);
    sizeList = new QComboBox(panel);
    sizeList->setGeometry(6, 20, 76, 22);
    sizeList->setEditable(false);
    sizeList->setMaxVisibleItems(12);
    QFont bold = sizeList->font();
    bold.setBold(true);
    sizeList->setFont(bold);
    // activated fires only on a user choice and resets the report. currentIndexChanged also fires
    // for programmatic changes such as readSettings' setCurrentIndex, which keeps size_index_ in
    // step.
    connect(sizeList, &QComboBox::activated, this, &MainWindow::onSizeChosen);
    connect(sizeList, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1, for example after clearing the list, or one past kDigitSizes is ignored.
        // This keeps size_index_ a valid subscript for selectedSize.
        if (index >= 0 && index < static_cast<int>(kDigitSizes.size())) size_index_ = static_cast<std::size_t>(index);
    });

    calculateButton = new QPushButton(QStringLiteral("Calculate"), panel);
    calculateButton->setGeometry(88, 3, 68, 21);
    connect(calculateButton, &QPushButton::clicked, this, &MainWindow::onCalculate);
    breakButton = new QPushButton(QStringLiteral("Break"), panel);
    breakButton->setGeometry(88, 26, 68, 21);
    // Break starts disabled. SetControls decides when it is usable during a run.
    breakButton->setEnabled(false);
    connect(breakButton, &QPushButton::clicked, this, &MainWindow::onBreak);

    // The three result lines are stacked 14 px apart, to the right of the buttons.
    calculatedLabel = MakeLabel(panel, {}, {160, 4, 231, 13}, true, Qt::black);
    displayedLabel = MakeLabel(panel, {}, {160, 18, 231, 13}, true, Qt::black);
    checksumLabel = MakeLabel(panel, {}, {160, 32, 231, 13}, true, Qt::black);

}

void MainWindow::createReportArea(QWidget* central)
{
    // The cast assumes the QVBoxLayout the constructor installed on central, so this must run
    // after that layout is set.
    auto* column = static_cast<QVBoxLayout*>(central->layout());
    reportPane = new QPlainTextEdit(central);
    reportPane->setReadOnly(true);
    reportPane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Pane lines are already cut to row width by showPane. Wrapping anywhere handles any row the
    // measurement misjudges.
    reportPane->setWordWrapMode(QTextOption::WrapAnywhere);
    reportPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    reportPane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette grey = reportPane->palette();
    grey.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
    reportPane->setPalette(grey);
    auto* pane_margins = new QVBoxLayout;
    pane_margins->setContentsMargins(3, 0, 3, 0);
    pane_margins->addWidget(reportPane);
    // A stretch of 1 gives the pane all the height the fixed-height strips leave over.
    column->addLayout(pane_margins, 1);

    auto* score_strip = new QWidget(central);
    score_strip->setFixedHeight(kScoreStripHeight);
    // The score line takes what the longest score needs in bold Tahoma; the timing
    // warning is centred in the rest.
    const int warning_left = 3 + kScoreLabelWidth;
    scoreLabel = MakeLabel(score_strip, {}, {3, 0, kScoreLabelWidth, kScoreStripHeight}, true, Qt::black);
    // The warning spans from the end of the score label to 2 px short of the window's right edge.
    warningLabel = MakeLabel(score_strip, {}, {warning_left, 0, kWindowWidth - 2 - warning_left, kScoreStripHeight},
                             false, QColor(0x97, 0x00, 0x00));
    warningLabel->setAlignment(Qt::AlignCenter);
    QFont small = warningLabel->font();
    // A fixed 9 px size, set after copying the label's font, keeps the warning smaller than the
    // application font.
    small.setPixelSize(9);
    warningLabel->setFont(small);
    column->addWidget(score_strip);

    auto* progress_strip = new QWidget(central);
    progress_strip->setFixedHeight(kProgressStripHeight);
    auto* border = new QVBoxLayout(progress_strip);
    border->setContentsMargins(3, 3, 3, 3);
    progressBar = new QProgressBar(progress_strip);
    // The range is 0 to kProgressMaximum. ShowReport and ShowProgress clamp to it.
    progressBar->setRange(0, kProgressMaximum);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setStyleSheet(QString::fromLatin1(kProgressStyle));
    border->addWidget(progressBar);
    column->addWidget(progress_strip);
}

void MainWindow::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    versionPanel = new QLabel(Q(kVersionText), bar);
    timePanel = new QLabel(bar);
    // webHost reads settings_, so the status bar must be built after the settings are loaded in
    // the constructor.
    hostPanel = new share::UrlLabel(Q(webHost()), Q(share::WebPageUrl(webHost(), "")), true, bar);
    noticePanel = new QLabel(Q(kStatusNotice), bar);
    // Fixed pixel widths are used, with the size grip off, for a window of fixed size.
    const std::pair<QLabel*, int> panels[] = {{versionPanel, 39}, {timePanel, 118}, {hostPanel, 110}, {noticePanel, 50}};
    for (const auto& [panel, width] : panels) {
        panel->setFixedWidth(width);
        panel->setTextFormat(Qt::PlainText);
        bar->addWidget(panel);
    }
    versionPanel->setAlignment(Qt::AlignCenter);
    timePanel->setAlignment(Qt::AlignCenter);
}

}  // namespace korvex::window
