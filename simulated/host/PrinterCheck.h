// The check that ends the demo: every printer of the simulated installation
// is described and answers. Each is asked for its status through its model's
// engine, loaded by path from its driver's install folder as the driver's
// programs load it, and gets one line:
//   printer "JOV Sim Printer" answers: status 1/1 "Ready to print."
//   printer "JOV Sim Other" does not answer: a communication error (status 0/21)
#pragma once

// The number of printers that did not answer (0: every one answered).
int CheckInstalledPrinters();
