#pragma once
// An edit whose typed letters show in upper case (the cursor stays where it
// was), as the code and name boxes of the look-ups and job fields want.
class QLineEdit;

void KeepUpperCase(QLineEdit *edit);
