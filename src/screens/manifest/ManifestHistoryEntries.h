#pragma once
// Fills the entries of the manifest history, the manifest billing (and its
// Create Docket window) and the builder's SMS window.
void RegisterManifestHistoryWindows();
