#pragma once

#include "FerrickDesign/AccentHouse.h"
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfTab.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace ferrick::shelf {

/// A shown Shelf tab over a shelf of its own, in the look `store` chooses,
/// with motion reduced (the rows are in place at once). For cases outside the
/// shelf's own tests that need the tab as the hub shows it.
struct ShelfTabStage {
    enum class Holding { nothing, text, missingFile };

    platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    QTemporaryDir files;
    std::unique_ptr<ShelfTab> tab; // last: it goes before the shelf it reads

    static std::shared_ptr<ShelfTabStage> make(design::AccentStore &store, Holding holding)
    {
        auto stage = std::make_shared<ShelfTabStage>();
        if (holding == Holding::text)
            stage->controller.add(ShelfText{QStringLiteral("A note")});
        if (holding == Holding::missingFile) {
            // A file that was on the shelf and has since been deleted.
            QFile file(stage->files.filePath(QStringLiteral("gone.txt")));
            file.open(QIODevice::WriteOnly);
            file.close();
            stage->controller.add(ShelfFile{file.fileName()});
            file.remove();
        }
        ShelfTabServices services;
        services.reducesMotion = [] { return true; };
        stage->tab = std::make_unique<ShelfTab>(stage->controller, std::move(services));
        new design::AccentHouse(stage->tab.get(), store);
        stage->tab->resize(420, 300);
        stage->tab->show();
        return stage;
    }
};

} // namespace ferrick::shelf
