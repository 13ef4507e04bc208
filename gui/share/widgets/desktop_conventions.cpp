/*
 * Installed as an event filter on the whole application, so it sees every object's events. When a
 * focused, enabled push button receives Enter, the filter gives it an animated click and consumes
 * the key. When any QMessageBox is shown, including Qt's own, the filter widens it for its title
 * and writes the tool-window types. All other events pass on unchanged.
 */
#include "korvex/share/desktop_conventions.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "korvex/share/message_box.h"
#include "korvex/share/title_bar.h"

namespace korvex::share {
namespace {

bool IsEnter(const QKeyEvent& key)
{
    // Only the keypad modifier is tolerated, so Shift+Enter or Ctrl+Enter pass on to normal
    // handling.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

DesktopConventions::DesktopConventions(QObject* application) : QObject(application)
{
    application->installEventFilter(this);
}

bool DesktopConventions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && button->hasFocus() && button->isEnabled() && IsEnter(*static_cast<QKeyEvent*>(event))) {
            button->animateClick();
            // Consuming the key keeps the click from also reaching the button or its dialog.
            return true;
        }
    } else if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            // For a box from ShowMessage this has already been done, and the property check turns
            // this call into a no-op.
            MakeRoomForTitle(*box);
            WriteToolWindowTypes(*box);
        }
    }
    return false;
}

}  // namespace korvex::share
