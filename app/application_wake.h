#pragma once
// How a WindowLink wakes the UI thread in the Qt programs, the window and the watcher alike: a
// queued call to the application object, which lives on the main thread for the whole run. Once
// the hand-off is gone the call finds nothing to run.

#include <memory>

#include "extract/ui_thread_hand_off.h"

bool wakeThroughTheApplication(const std::weak_ptr<UiThreadHandOff>& handOff);
