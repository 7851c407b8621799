// Test entry for modules without widgets: a QCoreApplication exists for the
// whole run so that Qt event-loop based code (timers, D-Bus, file watchers) works.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
