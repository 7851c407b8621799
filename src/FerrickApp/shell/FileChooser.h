#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::app {

/// Asks the person for one file. Main thread.
class FileChooser
{
public:
    struct Request {
        /// The window's title.
        QString title;
        /// The text of the button that accepts the file.
        QString acceptLabel;
    };

    FileChooser() = default;
    virtual ~FileChooser() = default;
    FileChooser(const FileChooser &) = delete;
    FileChooser &operator=(const FileChooser &) = delete;

    /// Shows the chooser without blocking: one file, no folders, any type.
    /// `done` is called once on the main thread with the chosen file's path,
    /// or none when the person cancelled (also when a chooser is already open:
    /// that one is brought to the front instead).
    virtual void chooseFile(const Request &request, std::function<void(std::optional<QString> path)> done) = 0;
};

} // namespace ferrick::app
