#pragma once

#include "FerrickApp/shell/AppServices.h"

#include <QStringList>

#include <memory>

namespace ferrick::app {

/// The live platform services of a normal run, owned for the life of the
/// delegate: the standard defaults, Qt's main queue, the X11 screen, panel,
/// event-monitor and front-application services, GNOME's reduce-motion
/// setting, the desktop portal's accent colour and the live factories. Built
/// on the main thread after the QApplication exists; destroyed after the
/// delegate.
class LiveAppServices final
{
public:
    explicit LiveAppServices(QStringList arguments);
    ~LiveAppServices();
    LiveAppServices(const LiveAppServices &) = delete;
    LiveAppServices &operator=(const LiveAppServices &) = delete;

    AppServices services();

private:
    struct Live;
    std::unique_ptr<Live> m_live;
    QStringList m_arguments;
    double m_startedAt = 0;
};

} // namespace ferrick::app
