// Handlers whose subsystem has not landed yet. Each group moves to its own
// file when its subsystem is built; the group is then deleted here.
#include "shell/viewer_window.h"

using namespace plat;

