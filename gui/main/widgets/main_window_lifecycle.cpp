// Start-up, settings, priority, File > Reset and closing.
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <ctime>

#include "korvex/report_text.h"
#include "korvex/share/qt_text.h"
#include "korvex/batch/window/batch_window.h"
#include "korvex/share/message_box.h"
#include "korvex/share/web_links.h"
#include "korvex/window/app_look.h"
#include "korvex/window/main_window.h"
#include "korvex/window/settings_store.h"
#include "korvex/window/window_place.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {
namespace {


// The wait cursor while the machine is probed; the window takes no input meanwhile.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};


// Whether a text fits the label's width in the label's font.
LineFits FitsLabel(const QLabel& label)
{
    return [metrics = QFontMetrics(label.font()), room = label.width()](std::string_view line) {
        return metrics.horizontalAdvance(Q(line)) <= room;
    };
}

}  // namespace

void MainWindow::startUp()
{
    for (const auto entry : OfferedSizeEntries(services_.is_64bit)) sizeList->addItem(Q(entry));
    readSettings();
    timePanel->setText(Q(StatusTimeNow()));

    if (const auto error = ProcessorCountError(services_.processor_count, kVersionText)) {
        core_text_ = kCoreCountError;
        show();
        share::ShowMessage(this, QMessageBox::Critical, *error, QMessageBox::Abort);
        startup_refused_ = true;
        return;
    }
    show();
    repaint();
    priority_in_force_ = services_.current_priority();
    checkPriorityItem(priority_in_force_);
    if (const auto stored = StoredPriority(settings_)) applyPriority(*stored, false);
    onSizeChosen();
    onReset();
    comparisonsAct->setText(Q(share::ComparisonsCaption(core_text_)));
}

void MainWindow::readSettings()
{
    sizeList->setCurrentIndex(UsableSizeIndex(settings_.size_index, sizeList->count()));
    std::vector<PlaceRect> screens;
    const auto add_screen = [&screens](const QScreen* screen) {
        const QRect area = screen->availableGeometry();
        screens.push_back({area.left(), area.top(), area.width(), area.height()});
    };
    if (const QScreen* primary = QGuiApplication::primaryScreen()) add_screen(primary);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) add_screen(screen);
    const ScreenPosition place =
        MainWindowPlace(StoredPosition(settings_), screens, kWindowWidth, kWindowHeight, titleBarToCalculate());
    move(place.left, place.top);
}

// The part of the window that must be on a screen, from the outer top-left: the
// title bar across the whole width, down to the bottom of Calculate. The frame is
// not known before the window is shown; kTitleBarAllowance stands for it.
PlaceRect MainWindow::titleBarToCalculate() const
{
    const int calculate_bottom =
        menuBar()->sizeHint().height() + kHeaderHeight + 2 + calculateButton->geometry().bottom() + 1;
    return {0, 0, kWindowWidth, kTitleBarAllowance + calculate_bottom};
}

void MainWindow::writeSettings()
{
    settings_.left = pos().x();
    settings_.top = pos().y();
    settings_.size_index = static_cast<int>(size_index_);
    SetPriorityFlags(settings_, priority_in_force_);
    settings_.web_host = webHost();
    SettingsStore(services_.settings_file).Save(settings_);
}

std::string MainWindow::webHost() const
{
    return share::UsableWebHost(settings_.web_host);
}

// Low lowers only the run's own threads (see Calculate), which needs no privilege
// and can be undone; Normal and High set the process. A refused change leaves the
// priority that was in force, and the menu, the header and the saved setting
// always show that one.
void MainWindow::applyPriority(platform::Priority wanted, bool told)
{
    using platform::Priority;
    const Priority process = services_.set_priority(wanted == Priority::Low ? Priority::Normal : wanted);
    const bool refused = wanted != Priority::Low && process != wanted;
    if (!refused) priority_in_force_ = wanted;
    else if (priority_in_force_ != Priority::Low) priority_in_force_ = process;
    checkPriorityItem(priority_in_force_);
    resetReport();
    if (refused && told) share::ShowMessage(this, QMessageBox::Warning, PriorityRefusedMessage(wanted), QMessageBox::Ok);
}

void MainWindow::checkPriorityItem(platform::Priority priority)
{
    QAction* item = priority == platform::Priority::Low    ? priorityLowAct
                  : priority == platform::Priority::Normal ? priorityNormalAct
                                                           : priorityHighAct;
    item->setChecked(true);
}

void MainWindow::onPriorityLow() { applyPriority(platform::Priority::Low, true); }
void MainWindow::onPriorityNormal() { applyPriority(platform::Priority::Normal, true); }
void MainWindow::onPriorityHigh() { applyPriority(platform::Priority::High, true); }

void MainWindow::onSizeChosen()
{
    resetReport();
}

DigitSize MainWindow::selectedSize() const
{
    return kDigitSizes[size_index_];
}

void MainWindow::resetReport()
{
    controller_->Reset(selectedSize(), services_.processor_count);
    repaint();
}

void MainWindow::onReset()
{
    resetReport();
    osLabel->setText(Q(kOsPlaceholder));
    cpuLabel->setText(Q(kCpuPlaceholder));
    memoryLabel->setText(Q(kMemoryPlaceholder));
    calculateButton->setEnabled(false);
    sizeList->setEnabled(false);
    setMenusEnabled(false);
    repaint();
    probing_ = true;
    {
        const WaitCursor wait;
        try {
            if (services_.probe_machine) services_.probe_machine();
        } catch (...) {
            // The header shows placeholders for whatever the probe could not find.
        }
    }
    probing_ = false;
    resetReport();
    calculateButton->setEnabled(true);
    sizeList->setEnabled(true);
    setMenusEnabled(true);
    if (close_after_run_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::RefreshHeader()
{
    priorityLabel->setText(Q(platform::PriorityText(priority_in_force_)));
    if (!services_.describe_machine) return;
    const bool compose_os = osLabel->text() == Q(kOsPlaceholder);
    const MachineHeader header = services_.describe_machine(compose_os);
    cpuLabel->setText(Q(FitCpuLine(header.cpu, FitsLabel(*cpuLabel))));
    memoryLabel->setText(Q(FitMemoryLine(header.memory, FitsLabel(*memoryLabel))));
    if (compose_os) osLabel->setText(Q(FitOsLine(header.os, FitsLabel(*osLabel))));
    core_text_ = header.core;
    core_count_ = header.core_count;
}

void MainWindow::setMenusEnabled(bool enabled)
{
    for (QMenu* menu : {fileMenu, optionsMenu, screenshotMenu, comparisonsMenu, helpMenu})
        menu->menuAction()->setEnabled(enabled);
}

void MainWindow::onExit()
{
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::closeOnQuitSignal()
{
    if (!quit_timer_) {
        quit_timer_ = new QTimer(this);
        quit_timer_->setInterval(50);
        connect(quit_timer_, &QTimer::timeout, this, &MainWindow::closeOnQuitSignal);
        quit_timer_->start();
    }
    if (batch_window_->batchRunning()) batch_window_->onBreak();
    controller_->RequestBreak();
    // Boxes and the batch window first: they run their own event loops. Each
    // closes when it can (the batch window once its batch has ended).
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        return;
    }
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (probing_ || controller_->Phase() != RunPhase::Idle) {
        // The engine runs inside this process: ask it to stop and close once
        // Calculate has returned and the run is cleaned up. The probe ends by itself.
        close_after_run_ = true;
        controller_->RequestBreak();
        event->ignore();
        return;
    }
    if (!startup_refused_) writeSettings();
    if (quit_timer_) quit_timer_->stop();
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitOuterSize();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitOuterSize();
}

void MainWindow::fitOuterSize()
{
    // The designed size is the outer one; the frame is known only once the window
    // manager has framed the window.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (frame == applied_frame_) return;
    applied_frame_ = frame;
    setFixedSize(kWindowWidth - frame.left() - frame.right(), kWindowHeight - frame.top() - frame.bottom());
}

}  // namespace korvex::window
