// Simulated notifications: a record of each (sim::Rec::Notified), nothing shown.
#include "platform/notify.h"

#include "platform/sim/records.h"

void NotifyUser(const char* summary, const char* body) {
    sim::internal::Note(sim::Rec::Notified, 0, body != nullptr ? body : "",
                        summary != nullptr ? summary : "");
}

// Nothing is ever on its way.
void FinishNotifications(int) {}
