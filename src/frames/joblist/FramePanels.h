#pragma once
// The layout every list frame shares under its heading: a body row that
// fills the frame, and at its side an options panel of a fixed width that
// the frame slides open and shut.
#include "frames/joblist/JobGrid.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QString;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QWidget;

// A frame squeezed under 10 pixels either way grows back to at least 12
// each way; for the frame's resize handler.
void KeepFrameUsable(QWidget *frame);

// A widget's column layout (a frame's outer column: the heading, then the
// body row), `margin` pixels round it, `spacing` between its rows.
QVBoxLayout *NewColumnLayout(QWidget *frame, int margin, int spacing = 0);

// A list frame's job grid (JobGrid.h), named `name`, in the grid's theme
// colours.
TJobGrid *NewJobGrid(QWidget *frame, const QString &name);

// A message grid's font at a point size, its rows twice that high.
void SetGridFontSize(QTableView *grid, int pointSize);

// Adds the body row, without margins or spacing, to the frame's outer
// column, where it takes all the height the heading leaves.
QHBoxLayout *AddFrameBody(QVBoxLayout *outer);

// The options panel ("OptionsPanel") of a frame, the given width wide.
QFrame *NewOptionsPanel(QWidget *frame, int width);

// Fills an options panel with a scroll area ("OptionsScroll"), so options
// taller than the frame still reach; returns the widget ("OptionsBody")
// the options go in.
QWidget *AddOptionsScroll(QFrame *panel);

// Slides an options panel open or shut to `target` pixels wide in steps of
// 40, letting pending window messages run after each step; it ends exactly
// at the target.
void SlideOptionsPanel(QFrame *panel, int target);

// The heading of a frame ("TitlePanel") added to its outer column: the flat
// toggle of the options panel ("SpeedButton2") at its left, then the
// caption. Returns the toggle; the caption's label and the heading's row
// (for further buttons) go to `label` and `row` when asked for.
QToolButton *AddFrameTitle(QWidget *frame, QVBoxLayout *outer, const QString &caption, QLabel **label,
                           QHBoxLayout **row = nullptr);
