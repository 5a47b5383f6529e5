#pragma once
// Labels show their text as it is. A label's text is often a name, an
// address, a reference or a message that came from the server, a driver or
// a customer; Qt would take such a text holding "<b>" for markup. Once made
// to, every label of the program that has not chosen a text format of its
// own shows plain text: those that exist in a window when it is themed, and
// every label made later when it is first prepared for showing.

class QWidget;

// Makes the labels of `window` plain text and, the first time, has every
// label made later become plain text before it is first shown.
void MakeLabelsPlain(QWidget *window);
