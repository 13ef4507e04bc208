// SIGTERM, SIGINT and SIGHUP delivered as a Qt signal in the event loop. The
// handler only writes the signal's number to a socket pair; a QSocketNotifier on
// the other end reads it, so nothing but write() ever runs inside the handler.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvex::window {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process at a time.
    explicit QuitSignals(QObject* parent = nullptr);
    // Restores the default actions and closes the socket pair.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    void received(int signal_number);

private slots:
    void readSignals();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace korvex::window
