#pragma once

#include "FerrickShelf/ShelfPDFTools.h"

#include <QImage>

#include <functional>

/// The PDF module (libqpdf), loaded by the first PDF job: the part of
/// ShelfPDFTools that reads and writes documents. No exception crosses the
/// module's edge; a failure comes back as the text of its ShelfPDFError.
namespace ferrick::shelf::ShelfPDFModule {

inline constexpr char moduleFileName[] = "ondrel-pdf.so";
inline constexpr char runEntry[] = "ferrick_shelf_pdf_run";
inline constexpr char inflatedBytesEntry[] = "ferrick_shelf_pdf_inflated_bytes_on_this_thread";

/// A whole job (ShelfPDFTools::perform) or one of the tools on its own.
enum class Operation { Job, Rotate, Split, Merge, CombineImages, Compress };

struct Call {
    Operation operation = Operation::Job;
    /// For one tool: its sources and destination (the action is not read).
    ShelfPDFJob job;
    /// The job's staging folders, told before each is made and after it is gone (may be empty).
    std::function<void(const QString &folder)> stagingOpened;
    std::function<void(const QString &folder)> stagingClosed;
    std::stop_token stop;
    /// HEIF pictures, read by the program (through its own module).
    std::function<bool(const QString &path)> isHeif;
    std::function<std::optional<QImage>(const QString &path)> readHeif;
    /// A HEIF picture's size from its header, before it is decoded.
    std::function<std::optional<QSize>(const QString &path)> heifSize;
    /// Why a picture that no reader could read is a HEIF one the program
    /// lacks the support for (none: it is not, or the support is there).
    std::function<std::optional<QString>(const QString &path)> heifMissing;
};

/// What the call made, or why it failed (one or two sentences fit for an alert).
using Outcome = std::variant<ShelfPDFResult, QString>;

using Run = Outcome (*)(const Call &call);
using InflatedBytesOnThisThread = qint64 (*)();

/// Runs `call` in the module file `fileName` (in the program's module folder);
/// a module that cannot be loaded fails the call with a sentence naming it.
Outcome run(const QString &fileName, const Call &call);

} // namespace ferrick::shelf::ShelfPDFModule
