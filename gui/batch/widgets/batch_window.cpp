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

namespace korvex::batch {
namespace {

constexpr int kButtonBarHeight = 29;
constexpr int kLogFontPixels = 9;

constexpr const char* kProgressStyle =
    "QProgressBar { border: 1px solid #8c8c8c; background: #ffffff; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
    " stop:0 #B9FFB9, stop:1 #009700); }";

QPushButton* MakeButton(const QString& caption, QRect place, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

Tfbatch::Tfbatch(BatchHost& host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      host_(host),
      runner_(std::make_unique<BatchRunner>(runnerHooks()))
{
    setWindowTitle(QStringLiteral(" Batchmode"));
    createActions();
    createMenus();
    createLogPane();
    setFixedSize(kBatchClientWidth, kBatchClientHeight + menu->sizeHint().height());
}

Tfbatch::~Tfbatch() = default;

void Tfbatch::createActions()
{
    Save2 = new QAction(QStringLiteral("Save"), this);
    connect(Save2, &QAction::triggered, this, &Tfbatch::Save2Click);
    Exit1 = new QAction(QStringLiteral("Exit"), this);
    connect(Exit1, &QAction::triggered, this, &Tfbatch::Exit1Click);
    Clearall1 = new QAction(QStringLiteral("Clear all"), this);
    connect(Clearall1, &QAction::triggered, this, &Tfbatch::Clearall1Click);
    Copyall1 = new QAction(QStringLiteral("Copy all"), this);
    connect(Copyall1, &QAction::triggered, this, &Tfbatch::Copyall1Click);
    ScreentoClipboard1 = new QAction(QStringLiteral("... save to Clipboard"), this);
    connect(ScreentoClipboard1, &QAction::triggered, this, &Tfbatch::ScreentoClipboard1Click);
    File2 = new QAction(QStringLiteral("... save to File"), this);
    connect(File2, &QAction::triggered, this, &Tfbatch::File2Click);
}

void Tfbatch::createMenus()
{
    menu = new QMenuBar(this);
    FileMenu = menu->addMenu(QStringLiteral("File"));
    FileMenu->addActions({Save2, Exit1});
    OptionsMenu = menu->addMenu(QStringLiteral("Options"));
    OptionsMenu->addActions({Clearall1, Copyall1});
    ScreenshotMenu = menu->addMenu(QStringLiteral("Screenshot"));
    ScreenshotMenu->addActions({ScreentoClipboard1, File2});
}

void Tfbatch::createLogPane()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setMenuBar(menu);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(2);
    column->addWidget(Bevel1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextOption centred = Memo1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::NoWrap);
    Memo1->document()->setDefaultTextOption(centred);
    QFont bold = Memo1->font();
    bold.setBold(true);
    bold.setPixelSize(kLogFontPixels);
    Memo1->setFont(bold);
    QPalette paper = Memo1->palette();
    paper.setColor(QPalette::Base, QColor(255, 255, 223));
    paper.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(paper);
    column->addWidget(Memo1, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kButtonBarHeight);
    createButtonBar(bar);
    column->addWidget(bar);
}

void Tfbatch::createButtonBar(QWidget* bar)
{
    ok = MakeButton(QStringLiteral("OK"), {4, 4, 54, 21}, bar);
    connect(ok, &QPushButton::clicked, this, &Tfbatch::okClick);
    start = MakeButton(QStringLiteral("Start"), {62, 4, 54, 21}, bar);
    connect(start, &QPushButton::clicked, this, &Tfbatch::startClick);
    brk = MakeButton(QStringLiteral("Break"), {62, 4, 54, 21}, bar);
    connect(brk, &QPushButton::clicked, this, &Tfbatch::brkClick);
    brk->hide();

    sizeLabel = new QLabel(bar);
    sizeLabel->setGeometry(120, 4, 56, 21);
    sizeLabel->setAlignment(Qt::AlignCenter);
    sizeLabel->setTextFormat(Qt::PlainText);
    QFont bold = sizeLabel->font();
    bold.setBold(true);
    sizeLabel->setFont(bold);

    count = new QComboBox(bar);
    count->setGeometry(180, 4, 48, 21);
    count->addItems({QStringLiteral(" x3"), QStringLiteral(" x5"), QStringLiteral(" x8")});
    count->setCurrentIndex(0);

    progress = new QProgressBar(bar);
    progress->setGeometry(232, 6, 133, 17);
    progress->setRange(0, 3);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setStyleSheet(QString::fromLatin1(kProgressStyle));
}

}  // namespace korvex::batch
