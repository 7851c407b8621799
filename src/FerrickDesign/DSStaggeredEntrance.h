#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QVariantAnimation;
class QWidget;

namespace ferrick::design {

class DSEntranceEffect;

/// Rows that fade in and rise 8 points into place one after another when a
/// list first shows: row i starts `delay(i)` seconds after the first, each on
/// a critically damped spring (DSMotion::springProgress). One clock drives
/// every row; while a row moves it draws through a DSEntranceEffect, which
/// is taken off again when the entrance ends, so the settled list costs
/// nothing. With reduced motion the rows show in place at once. Main thread.
class DSStaggeredEntrance final : public QObject
{
    Q_OBJECT
public:
    /// The rise, in points, a row starts below its place.
    static constexpr double rise = 8;

    explicit DSStaggeredEntrance(std::function<double(int index)> delay, QObject *parent = nullptr);
    ~DSStaggeredEntrance() override;

    /// Lets `rows` (top first) enter; rows of an earlier call that still move
    /// keep their place in the clock. Does nothing with `reduceMotion`.
    void start(const std::vector<QWidget *> &rows, bool reduceMotion);
    /// Adds a row built while the entrance runs at its list `index`; it joins
    /// at the point the clock has reached (a row whose turn is past shows at once).
    void join(QWidget *row, int index);
    /// The clock: its time is milliseconds since the first row started.
    QVariantAnimation *clock() const { return m_clock; }
    bool isRunning() const;
    /// The progress (0…1) of the row at `index` at the clock's time now.
    double progress(int index) const;

private:
    struct Entry {
        QPointer<QWidget> row;
        QPointer<DSEntranceEffect> effect;
        int index = 0;
    };
    void step();
    void finish();

    std::function<double(int)> m_delay;
    QVariantAnimation *m_clock;
    std::vector<Entry> m_entries;
};

} // namespace ferrick::design
