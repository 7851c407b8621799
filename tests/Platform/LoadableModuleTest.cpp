#include "Platform/modules/LoadableModule.h"

#include <gtest/gtest.h>

using namespace ferrick::platform;

TEST(LoadableModule, OutsideABundleTheBuildFoldersModulesAreUsedAndAMissingOneIsAnError)
{
    // A test program has no bundle of its own: the modules are the build's.
    EXPECT_TRUE(LoadableModule::folder().endsWith(QStringLiteral("/Ondrel.app/Contents/MacOS/modules")))
        << LoadableModule::folder().toStdString();

    for (int attempt = 0; attempt < 2; ++attempt) { // a failed load is not remembered as loaded
        const std::variant<void *, QString> entry =
            LoadableModule::entry(QStringLiteral("ondrel-no-such-module.so"), "no_entry");
        ASSERT_TRUE(std::holds_alternative<QString>(entry));
        EXPECT_TRUE(std::get<QString>(entry).contains(QStringLiteral("ondrel-no-such-module.so")))
            << std::get<QString>(entry).toStdString();
    }
}
