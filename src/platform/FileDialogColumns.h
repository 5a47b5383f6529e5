#pragma once
// The detail view of a file dialog (Name, Size, Type, Date Modified) sized so
// that every column shows its heading and its contents whole: Qt's own dialog
// opens with a date column narrower than a date and a window too narrow for
// its columns, so "Date Modified" is cut off at the right edge. A dialog the
// desktop draws itself has no such view and is left as it is.
class QFileDialog;

// Sizes the columns of `dialog`'s detail view as it shows and again each time
// a folder it lists has loaded: each column at least as wide as its heading,
// its widest entry in view and, for the dates, a date of two-digit day and
// month; a column the despatcher widened keeps its width. The window then
// grows (within its screen, staying on it) until the columns fit beside the
// places list; where the screen is too narrow, the names give up the room.
void FitFileDialogColumns(QFileDialog *dialog);
