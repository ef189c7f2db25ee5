#pragma once

#include "platform/FileDescriptor.hpp"

#include <QObject>
#include <QSocketNotifier>

namespace kelmora {

// SIGTERM (logout, kill), SIGINT (Ctrl-C) and SIGHUP (a closed terminal), delivered into the Qt
// event loop instead of ending the process: the handler only writes the signal's number into a
// pipe, whose other end the event loop watches. At most one instance exists; it puts the
// default dispositions back when destroyed. Construct it on the main thread, before any other
// thread exists is best; received() is emitted there.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Throws std::system_error when the pipe or the handlers cannot be set up.
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void received(int signal);

private:
    void drain();

    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    QSocketNotifier notifier_;
};

}  // namespace kelmora
