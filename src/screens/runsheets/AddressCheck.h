#pragma once
// Asking the server (module "despatch", `address` command "check") to check
// the stop addresses of jobs: in bulk, every stop of doubtful geocode
// confidence of the listed multi-stop jobs, or one stop of one job. The
// console reads back only whether the check failed.
#include <QString>

#include <pugixml.hpp>
#include <vector>

class TFQivP;
class TListJob;
struct TReplyJudgement;

// Highest geocode confidence a bulk check includes.
constexpr int DoubtfulConfidence = 80;

// Appends the child element of one stop (`stopIndex` from 0) to the command
// element; bulk checks send the suburb's postcode text, single checks the
// stop's own postcode.
void AddAddressCheckStop(pugi::xml_node command, const TListJob &job, int stopIndex, bool bulk);
// Fills a request document with the bulk check of the jobs.
void BuildBulkAddressCheck(pugi::xml_node root, const std::vector<const TListJob *> &jobs);
// The stop a single check sends: 0 with booking flag "y", else 1; -1 when
// the job has fewer than 2 stops.
int SingleCheckStop(const TListJob &job);
// The failure text of a check's judgement: empty when it was done; otherwise
// "Failed to validate addresses" with the reason on a second line.
QString AddressCheckFailure(const TReplyJudgement &judgement);
// Sends a check and shows its failure; true when it succeeded.
bool SendBulkAddressCheck(TFQivP &link, const std::vector<const TListJob *> &jobs);
bool SendSingleAddressCheck(TFQivP &link, const TListJob &job);
