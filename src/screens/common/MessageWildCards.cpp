/*
 * Keeps a fixed table of pairs, the placeholder with its braces first and its description second,
 * and hands it out by constant reference.
 */
#include "screens/common/MessageWildCards.h"

const std::vector<std::pair<QString, QString>> &MessageWildCards()
{
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // reference. The order here is the order callers walk, so where a new pair is put matters.
    static const std::vector<std::pair<QString, QString>> cards = {
        {"{JOBNO}", "Add the Qiv Job number to the message"},
        {"{SERVICE}", "Job Service Code"},
        {"{PUSUBURB}", "Pickup suburb for the job"},
        {"{DELSUBURB}", "Delivery suburb for the job"},
        {"{PUADDRESS1}", "First line of the pickup address"},
        {"{PUADDRESS2}", "Second line of the pickup address"},
        {"{PUADDRESS3}", "Last 3 lines of the pickup address"},
        {"{DELADDRESS1}", "First line of the delivery address"},
        {"{DELADDRESS2}", "Second line of the delivery address"},
        {"{DELADDRESS3}", "Third line of the delivery address"},
        {"{CALLER}", "Qiv Booking Caller Name"},
        {"{REFERENCE1}", "Qiv Bookings Reference 1"},
        {"{REFERENCE2}", "Qiv Bookings Reference 2"},
        {"{DATE}", "Delivery Date for the Job"},
        {"{READYTIME}", "Ready time if specified"},
        {"{TIMESTAMP}", "The date and time the SMS was sent to the phone"},
        {"{TRACKING}", "A Tracking web link for the customer to view the job status"},
        {"{DELAY}", "The delay being added to the job"},
        {"{CUSTOMER}", "Customer name"},
        {"{BRAND}", "Customer brand"},
    };
    return cards;
}
