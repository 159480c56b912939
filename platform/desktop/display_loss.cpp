#include "platform/desktop/display_loss.h"

#include <cstdlib>

#include "platform/desktop/modal_loop.h"

namespace desktop {

void EndSessionOnDisplayLoss() {
    static bool installed = false;
    if (installed) return;
    // After a normal end no dialog is open and the handler does nothing; an exit() while
    // one is open is the toolkit giving up on its display (or some other fatal end), and
    // the session's bookkeeping is due either way.
    installed = std::atexit([] { EndSession(); }) == 0;
}

}   // namespace desktop
