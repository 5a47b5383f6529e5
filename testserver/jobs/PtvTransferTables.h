#pragma once
// The route planner's transfer tables as the console's import reads them:
// the five tables with the columns its statements name. Date-times are kept
// as "yyyy-mm-ddThh:nn:ss" text, as the planner's own database hands them
// out. The test server writes its demo transfer file with these, and the
// import tests their fixture files.
#include <array>

inline constexpr std::array<const char *, 5> PtvTransferTables{
    "create table EXPH_EXPORT_HEADER (EXPH_REFERENCE text, EXPH_PROCESS_CODE text, EXPH_ACTION_CODE text, "
    "EXPH_PROCESS_TIME text)",
    "create table ETRE_TOUR_RESOURCE (ETRE_EXPH_REFERENCE text, ETRE_EXTID1 text, ETRE_NAME text)",
    "create table ETPT_TOUR_HEADER (ETPT_EXPH_REFERENCE text, ETPT_EXTID1 text, ETPT_START_DATETIME text, "
    "ETPT_VEHICLE_EXTID1 text, ETPT_DRIVING_TIME_FACTOR text, ETPT_ORDER_COUNT integer)",
    "create table ETPS_TOUR_STOP (ETPS_EXPH_REFERENCE text, ETPS_TOURPOINT_SEQUENCE integer, "
    "ETPS_ARRIVAL_TIME text, ETPS_DEPARTURE_TIME text, ETPS_BREAK_PERIOD_AT_STOP integer, "
    "ETPS_BREAK_PERIOD_ON_ROAD integer, ETPS_LATITUDE real, ETPS_LONGITUDE real, ETPS_DRIVING_PERIOD "
    "integer, ETPS_ROUTE_DISTANCE integer, ETPS_PRED_DISTANCE integer, ETPS_START_SERVICE_TIME text, "
    "ETPS_SERVICE_PERIOD integer, ETPS_REST_PERIOD_AT_STOP integer)",
    "create table ETPA_TOUR_ACTIONPOINT (ETPA_ETPS_EXPH_REFERENCE text, ETPA_ETPS_TOURPOINT_SEQUENCE "
    "integer, ETPA_ORDER_EXTID1 text, ETPA_ACTION text, ETPA_VOLUME text, ETPA_WEIGHT text, "
    "ETPA_START_SERVICE_TIME text, ETPA_LOCATION_FUNCTION text)",
};
