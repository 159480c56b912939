/*
 * Finds a module's dialog templates and icons by name, ignoring case; the first match in table
 * order wins, and null covers a missing argument as well as no match.
 */
#include "platform/resources.h"

#include <strings.h>

const DialogTemplate* FindDialogTemplate(HINSTANCE module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    // Every entry below dialogCount must be non-null and named, as nothing checks it here.
    for (int16_t i = 0; i < module->dialogCount; ++i)
        if (strcasecmp(module->dialogs[i]->name, name) == 0) return module->dialogs[i];
    return nullptr;
}

HICON FindIcon(HINSTANCE module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    for (int16_t i = 0; i < module->iconCount; ++i)
        if (strcasecmp(module->icons[i]->name, name) == 0) return module->icons[i];
    return nullptr;
}
