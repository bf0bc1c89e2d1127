// Ids of the status window's wait dialogs in the simulated model resource
// module.
#pragma once

// Dialog templates
#define IDD_RUN_WAIT              111   // invisible: kept up while a utility program runs
