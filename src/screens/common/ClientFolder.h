#pragma once
// The workstation user's folder of this client's files ("Qiv.exe.<client>"
// in the user's application data), where the screens keep the photos they
// fetch.
#include <QString>

// The folder, made when missing; empty when the user has no application
// data folder.
QString UserClientFolder();
// The file a query's or a driver message's photo is fetched into: in that
// folder, else in the working folder.
QString QueryPhotoFile();
