// Test entry of the main-thread watch: Ondrel's own application object, so
// the watch hears of every event delivery as it does in Ondrel; offscreen.
#include "FerrickApp/shell/WatchedApplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ferrick::app::WatchedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
