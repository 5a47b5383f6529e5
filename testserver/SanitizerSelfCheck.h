#pragma once
// The sanitizer run's self-check (scripts/sanitize.sh, tests/sanitizer):
// with DESPATCH_PLANT_FAULT "server-ub" the server, once it is ready, does
// one thing whose behaviour is undefined, for the run to show that it
// counts the report of a server whose test passes; with "live-server-leak"
// a live demo server (`live`) loses a block once it is ready, told by its
// leak check when it ends, for the run to show that the tests end their live
// servers so that the check runs; with "hung-server" the server loses a
// block once it is ready and, its event loop ended by its stop signal, never
// ends, for the run to show that a server its test had to kill (its leak
// check lost) is counted. Only the sanitized build (DESPATCH_SANITIZE)
// carries it; in every other build this does nothing.
void PlantSanitizerFault(bool live);
// Where the server ends: with "hung-server" planted, it stays here until it
// is killed.
void HangIfPlanted();
