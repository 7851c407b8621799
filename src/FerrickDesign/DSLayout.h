#pragma once

class QVBoxLayout;
class QWidget;

namespace ferrick::design::DSLayout {

/// A top-aligned vertical layout set on `widget`: `spacing` between its
/// items, `margin` on every side.
QVBoxLayout *column(QWidget *widget, int spacing, int margin = 0);

} // namespace ferrick::design::DSLayout
