// Start-up, settings, priority, File > Reset and closing.
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <ctime>

#include "korvex/share/message_box.h"
#include "korvex/share/web_links.h"
#include "korvex/window/app_look.h"
#include "korvex/window/main_window.h"
#include "korvex/window/settings_store.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return StatusTimeText(local);
}

}  // namespace

void TMain::FormCreate()
{
    for (const auto entry : OfferedSizeEntries(services_.is_64bit)) PiSets->addItem(Q(entry));
    readSettings();
    StatusPanel[1]->setText(Q(NowText()));

    if (const auto error = ProcessorCountError(services_.processor_count, StatusPanel[0]->text().toStdString())) {
        core->setText(Q(kCoreCountError));
        show();
        share::ShowMessage(this, QMessageBox::Critical, *error, QMessageBox::Abort);
        startup_refused_ = true;
        return;
    }
    show();
    repaint();
    if (const auto stored = StoredPriority(settings_)) applyPriority(*stored);
    else priority_in_force_ = services_.current_priority();
    PiSetsChange();
    Reset1Click();
    withonlineTandorresults1->setText(Q(share::ComparisonsCaption(core->text().toStdString())));
}

void TMain::readSettings()
{
    PiSets->setCurrentIndex(UsableSizeIndex(settings_.size_index, PiSets->count()));
    if (const auto stored = StoredPriority(settings_)) {
        QAction* item = *stored == platform::Priority::Low    ? PriorityLOW1
                      : *stored == platform::Priority::Normal ? PriorityNORMAL1
                                                              : PriorityHIGH1;
        item->setChecked(true);
    }
    const QPoint stored_at(settings_.left.value_or(0), settings_.top.value_or(0));
    const bool placed = settings_.left && settings_.top &&
                        QGuiApplication::screenAt(stored_at + QPoint(20, 20)) != nullptr;
    if (placed) {
        move(stored_at);
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWindowWidth / 2, kWindowHeight / 2));
}

void TMain::writeSettings()
{
    settings_.left = pos().x();
    settings_.top = pos().y();
    settings_.size_index = PiSets->currentIndex();
    SetPriorityFlags(settings_, PriorityLOW1->isChecked()    ? platform::Priority::Low
                                : PriorityHIGH1->isChecked() ? platform::Priority::High
                                                             : platform::Priority::Normal);
    settings_.web_host = webHost();
    SettingsStore(services_.settings_file).Save(settings_);
}

std::string TMain::webHost() const
{
    return share::UsableWebHost(settings_.web_host);
}

void TMain::applyPriority(platform::Priority wanted)
{
    QAction* item = wanted == platform::Priority::Low    ? PriorityLOW1
                  : wanted == platform::Priority::Normal ? PriorityNORMAL1
                                                         : PriorityHIGH1;
    item->setChecked(true);
    priority_in_force_ = services_.set_priority(wanted);
    Button1Click();
}

void TMain::PriorityLOW1Click() { applyPriority(platform::Priority::Low); }
void TMain::PriorityNORMAL1Click() { applyPriority(platform::Priority::Normal); }
void TMain::PriorityHIGH1Click() { applyPriority(platform::Priority::High); }

void TMain::PiSetsChange()
{
    const auto count = DigitCountFromEntry(PiSets->currentText().toStdString());
    pilen->setText(count ? QString::number(*count) : QString());
    Button1Click();
}

DigitSize TMain::selectedSize() const
{
    const int index = PiSets->currentIndex();
    if (index < 0 || index >= static_cast<int>(kDigitSizes.size())) return kDigitSizes[kDefaultSizeIndex];
    return kDigitSizes[static_cast<std::size_t>(index)];
}

void TMain::Button1Click()
{
    controller_->Reset(selectedSize(), services_.processor_count);
    repaint();
}

void TMain::Reset1Click()
{
    Button1Click();
    os->setText(Q(kOsPlaceholder));
    cpu->setText(Q(kCpuPlaceholder));
    memory->setText(Q(kMemoryPlaceholder));
    Button5->setEnabled(false);
    PiSets->setEnabled(false);
    SetMenuEnabled(false);
    repaint();
    probing_ = true;
    try {
        if (services_.probe_machine) services_.probe_machine();
    } catch (...) {
        // The header shows placeholders for whatever the probe could not find.
    }
    probing_ = false;
    Button1Click();
    Button5->setEnabled(true);
    PiSets->setEnabled(true);
    SetMenuEnabled(true);
    if (close_after_run_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMain::RefreshHeader()
{
    pir->setText(Q(platform::PriorityText(priority_in_force_)));
    if (!services_.describe_machine) return;
    const bool compose_os = os->text() == Q(kOsPlaceholder);
    const MachineHeader header = services_.describe_machine(compose_os);
    cpu->setText(Q(header.cpu));
    memory->setText(Q(header.memory));
    if (compose_os) os->setText(Q(header.os));
    core->setText(Q(header.core));
}

void TMain::SetMenuEnabled(bool enabled)
{
    for (QMenu* menu : {FileMenu, OptionsMenu, ScreenshotMenu, ComparsionsMenu, HelpMenu})
        menu->menuAction()->setEnabled(enabled);
}

void TMain::Exit1Click()
{
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMain::closeEvent(QCloseEvent* event)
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
    event->accept();
}

void TMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitOuterSize();
}

void TMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitOuterSize();
}

void TMain::fitOuterSize()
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
