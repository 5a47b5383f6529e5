#pragma once
// Fills the ScreenServices entries of the messaging and recording dialogs:
// text messages, despatch notes and vehicles, event codes, and the
// signature and photo upload.
void RegisterMessagingScreens();
