#pragma once
// Fills the screen register's entries of the territory editors: service
// areas, zones, the zone map, area redirects and colour zones.
void RegisterZoneEditors();
