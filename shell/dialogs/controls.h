// What every dialog of this folder does with its control objects: it binds
// them by id in its constructor, and when one of them cannot be made it
// reports the shortage and ends as if cancelled. The check runs at the top
// of SetupWindow, where ending the dialog ends it before it is shown.
#pragma once

#include <initializer_list>

#include "core/viewer_host.h"
#include "platform/dialog.h"
#include "shell/dialogs/labeled_scroll_bar.h"

// True when every object is bound; otherwise the out-of-memory report, the
// dialog closed with IDCANCEL, and false.
inline bool ControlsCreated(plat::TDialog& dialog, std::initializer_list<const plat::TControlObject*> objects,
                            std::initializer_list<const TLabeledScrollBar*> bars = {}) {
    bool all = true;
    for (const plat::TControlObject* o : objects) all = all && o->Created();
    for (const TLabeledScrollBar* b : bars) all = all && b->BothCreated();
    if (all) return true;
    if (Viewer) Viewer->ReportOutOfMemory();
    dialog.CloseWindow(plat::IDCANCEL);
    return false;
}
