#pragma once

#include "FerrickApp/shell/FileChooser.h"

#include <QPointer>

class QFileDialog;

namespace ferrick::app {

/// The file chooser as a Qt file dialog of Ondrel's own (the same on every
/// desktop, so it needs no portal), shown without a nested event loop.
class QtFileChooser final : public FileChooser
{
public:
    QtFileChooser() = default;
    ~QtFileChooser() override;

    void chooseFile(const Request &request, std::function<void(std::optional<QString> path)> done) override;

private:
    QPointer<QFileDialog> m_dialog;
};

} // namespace ferrick::app
