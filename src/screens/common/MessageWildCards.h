#pragma once
// The wildcards a message template may hold, with the description shown
// beside each (the delay dialog's buttons, the preferences' placeholder
// grids), in the order they are offered.
#include <QString>

#include <utility>
#include <vector>

const std::vector<std::pair<QString, QString>> &MessageWildCards();
