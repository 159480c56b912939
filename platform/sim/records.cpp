/*
 * Appends each event the services note to one in-memory list, stamped with the virtual time and
 * tick count of that moment, until the reset empties it.
 */
#include "platform/sim/records.h"

#include <utility>
#include <vector>

namespace {
std::vector<sim::Record>& Kept() {
    static std::vector<sim::Record> records;
    return records;
}
}   // namespace

namespace sim {

// Refers to the live list, so a later Note may invalidate references to its elements.
const std::vector<Record>& Records() { return Kept(); }

namespace internal {
void Note(Rec kind, int id, std::string text, std::string detail, std::string reason) {
    Kept().push_back(Record{Now(), TickCount(), kind, id, std::move(text), std::move(detail),
                            std::move(reason)});
}
void ResetRecords() { Kept().clear(); }
}   // namespace internal

}   // namespace sim
