// Construction of the main window: layout, menus and status bar.
#include "korvex/window/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "korvex/batch/window/batch_window.h"
#include "korvex/share/url_label.h"
#include "korvex/share/web_links.h"
#include "korvex/window/app_look.h"
#include "korvex/window/main_batch_host.h"
#include "korvex/window/settings_store.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place, bool bold, QColor colour)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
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

QWidget* FixedHeight(QWidget* widget, int height)
{
    widget->setFixedHeight(height);
    return widget;
}

}  // namespace

TMain::TMain(WindowServices services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services))
{
    settings_ = SettingsStore(services_.settings_file).Load();
    setWindowTitle(Q(kApplicationTitle));
    setWindowIcon(QIcon(ApplicationIcon()));
    createActions();
    createMenus();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(central);
    createHeader(header);
    column->addWidget(FixedHeight(header, kHeaderHeight));
    column->addWidget(FixedHeight(MakeLine(central), 2));
    auto* run_panel = new QWidget(central);
    createRunPanel(run_panel);
    column->addWidget(FixedHeight(run_panel, kRunPanelHeight));
    setCentralWidget(central);
    createReportArea(central);
    createStatusBar();
    run_panel->setAttribute(Qt::WA_OpaquePaintEvent, false);

    setFixedSize(kWindowWidth, kWindowHeight);
    controller_ = std::make_unique<RunController>(*this, services_.temp_dir, services_.controller);
    batch_host_ = std::make_unique<MainBatchHost>(*this);
    fbatch_ = std::make_unique<batch::Tfbatch>(*batch_host_, this);
}

TMain::~TMain()
{
    if (busy_cursor_) QApplication::restoreOverrideCursor();
}

void TMain::createActions()
{
    Reset1 = new QAction(QStringLiteral("Reset"), this);
    connect(Reset1, &QAction::triggered, this, &TMain::Reset1Click);
    Exit1 = new QAction(QStringLiteral("Exit"), this);
    connect(Exit1, &QAction::triggered, this, &TMain::Exit1Click);

    priority_group_ = new QActionGroup(this);
    priority_group_->setExclusive(true);
    const auto priority_item = [this](const char* caption, void (TMain::*handler)()) {
        auto* action = new QAction(QString::fromLatin1(caption), priority_group_);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    PriorityLOW1 = priority_item("Priority LOW", &TMain::PriorityLOW1Click);
    PriorityNORMAL1 = priority_item("Priority NORMAL", &TMain::PriorityNORMAL1Click);
    PriorityHIGH1 = priority_item("Priority HIGH", &TMain::PriorityHIGH1Click);
    PriorityNORMAL1->setChecked(true);
    bach = new QAction(QStringLiteral("Batchmode"), this);
    connect(bach, &QAction::triggered, this, &TMain::bachClick);

    ScreentoClipboard1 = new QAction(QStringLiteral("... save to Clipboard"), this);
    connect(ScreentoClipboard1, &QAction::triggered, this, &TMain::ScreentoClipboard1Click);
    File2 = new QAction(QStringLiteral("... save to File"), this);
    connect(File2, &QAction::triggered, this, &TMain::File2Click);
    SubmitOnline1 = new QAction(QStringLiteral("... submit ONLINE (and get link)"), this);
    SubmitOnline1->setVisible(false);

    withonlineTandorresults1 = new QAction(Q(share::ComparisonsCaption("")), this);
    connect(withonlineTandorresults1, &QAction::triggered, this, &TMain::withonlineTandorresults1Click);

    FAQ1 = new QAction(QStringLiteral("FAQ"), this);
    connect(FAQ1, &QAction::triggered, this, &TMain::FAQ1Click);
    Feedback1 = new QAction(QStringLiteral("Feedback"), this);
    connect(Feedback1, &QAction::triggered, this, &TMain::Feedback1Click);
    About1 = new QAction(QStringLiteral("About"), this);
    connect(About1, &QAction::triggered, this, &TMain::About1Click);
}

void TMain::createMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("File"));
    FileMenu->addActions({Reset1, Exit1});
    OptionsMenu = menuBar()->addMenu(QStringLiteral("Options"));
    OptionsMenu->addActions(priority_group_->actions());
    OptionsMenu->addSeparator();
    OptionsMenu->addAction(bach);
    ScreenshotMenu = menuBar()->addMenu(QStringLiteral("Screenshot"));
    ScreenshotMenu->addActions({ScreentoClipboard1, File2, SubmitOnline1});
    ComparsionsMenu = menuBar()->addMenu(QStringLiteral("Comparsions"));
    ComparsionsMenu->addAction(withonlineTandorresults1);
    HelpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    HelpMenu->addActions({FAQ1, Feedback1, About1});
}

void TMain::createHeader(QWidget* header)
{
    Bevel1 = MakeLine(header);
    Bevel1->setGeometry(0, 0, kWindowWidth, 2);
    const QColor navy(0x00, 0x00, 0x80);
    MakeLabel(header, QStringLiteral("CPU : "), {6, 4, 52, 13}, true, navy);
    cpu = MakeLabel(header, {}, {64, 4, 240, 13}, false, navy);
    MakeLabel(header, QStringLiteral("Priority : "), {306, 4, 50, 13}, true, navy);
    pir = MakeLabel(header, {}, {354, 4, 40, 13}, false, navy);
    MakeLabel(header, QStringLiteral("MEMORY :"), {6, 18, 58, 13}, true, navy);
    memory = MakeLabel(header, {}, {64, 18, 330, 13}, false, navy);
    MakeLabel(header, QStringLiteral("OS : "), {6, 32, 58, 13}, true, navy);
    os = MakeLabel(header, {}, {64, 32, 330, 13}, false, navy);
    core = MakeLabel(header, {}, {0, 0, 0, 0}, false, navy);
    core->hide();
}

void TMain::createRunPanel(QWidget* panel)
{
    MakeLabel(panel, QStringLiteral("Digits of PI"), {6, 3, 80, 13}, true, Qt::black);
    PiSets = new QComboBox(panel);
    PiSets->setGeometry(6, 20, 76, 22);
    PiSets->setEditable(false);
    PiSets->setMaxVisibleItems(12);
    QFont bold = PiSets->font();
    bold.setBold(true);
    PiSets->setFont(bold);
    connect(PiSets, &QComboBox::activated, this, &TMain::PiSetsChange);

    Button5 = new QPushButton(QStringLiteral("Calculate"), panel);
    Button5->setGeometry(88, 3, 68, 21);
    connect(Button5, &QPushButton::clicked, this, &TMain::Button5Click);
    Button6 = new QPushButton(QStringLiteral("Break"), panel);
    Button6->setGeometry(88, 26, 68, 21);
    Button6->setEnabled(false);
    connect(Button6, &QPushButton::clicked, this, &TMain::Button6Click);

    Label2 = MakeLabel(panel, {}, {162, 4, 232, 13}, true, Qt::black);
    Label1 = MakeLabel(panel, {}, {162, 18, 232, 13}, true, Qt::black);
    Label4 = MakeLabel(panel, {}, {162, 32, 232, 13}, true, Qt::black);

    pilen = new QLineEdit(panel);
    pilen->setMaxLength(9);
    pilen->setValidator(new QIntValidator(2, 999999998, pilen));
    pilen->setEnabled(false);
    pilen->hide();
}

void TMain::createReportArea(QWidget* central)
{
    auto* column = static_cast<QVBoxLayout*>(central->layout());
    RichEdit1 = new QPlainTextEdit(central);
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    RichEdit1->setWordWrapMode(QTextOption::WrapAnywhere);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette grey = RichEdit1->palette();
    grey.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
    RichEdit1->setPalette(grey);
    auto* pane_margins = new QVBoxLayout;
    pane_margins->setContentsMargins(3, 0, 3, 0);
    pane_margins->addWidget(RichEdit1);
    column->addLayout(pane_margins, 1);

    auto* score_strip = new QWidget(central);
    score_strip->setFixedHeight(kScoreStripHeight);
    Label3 = MakeLabel(score_strip, {}, {3, 0, 200, kScoreStripHeight}, true, Qt::black);
    Label6 = MakeLabel(score_strip, {}, {200, 0, kWindowWidth - 200, kScoreStripHeight}, false,
                       QColor(0x97, 0x00, 0x00));
    Label6->setAlignment(Qt::AlignCenter);
    QFont small = Label6->font();
    small.setPixelSize(9);
    Label6->setFont(small);
    column->addWidget(score_strip);

    auto* progress_strip = new QWidget(central);
    progress_strip->setFixedHeight(kProgressStripHeight);
    auto* border = new QVBoxLayout(progress_strip);
    border->setContentsMargins(3, 3, 3, 3);
    ProgressBar1 = new QProgressBar(progress_strip);
    ProgressBar1->setRange(0, kProgressMaximum);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setStyleSheet(QString::fromLatin1(kProgressStyle));
    border->addWidget(ProgressBar1);
    column->addWidget(progress_strip);
}

void TMain::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    const int widths[4] = {39, 118, 110, 50};
    StatusPanel[0] = new QLabel(Q(kVersionText), bar);
    StatusPanel[1] = new QLabel(bar);
    StatusPanel[2] = new share::UrlLabel(Q(webHost()), Q(share::WebPageUrl(webHost(), "")), true, bar);
    StatusPanel[3] = new QLabel(Q(kStatusNotice), bar);
    for (int i = 0; i < 4; ++i) {
        StatusPanel[i]->setFixedWidth(widths[i]);
        StatusPanel[i]->setTextFormat(Qt::PlainText);
        bar->addWidget(StatusPanel[i]);
    }
    StatusPanel[0]->setAlignment(Qt::AlignCenter);
    StatusPanel[1]->setAlignment(Qt::AlignCenter);
}

}  // namespace korvex::window
