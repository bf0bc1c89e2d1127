// Result codes of the engine's exports. Each export returns the codes its
// description lists; the meanings are shared by all of them.
#pragma once

enum ExportResult : int {
    PR_OK = 0,                       // success (exports with negative codes)
    PR_ERR_PRINTER_INFO = -1,        // invalid printer information, model check failed, empty name
    PR_ERR_ARGUMENT = -50,           // an argument is null or invalid
    PR_ERR_EMPTY_NAME = -51,         // the printer name is empty (or a required size is missing)
    PR_ERR_NO_DRIVER = -52,          // the printer's driver name cannot be found
    PR_ERR_LIBRARY_LOAD = -53,       // the communication library cannot be loaded
    PR_ERR_ENTRY_MISSING = -54,      // a required entry point of the communication library is missing
    PR_ERR_NO_CHANNEL = -55,         // no usable status channel, or the printer reports another model
    PR_ERR_NO_PROFILE = -56,         // the model profile cannot be found, or no memory for a reply
    PR_ERR_BUFFER_SMALL = -57,       // the caller's buffer is too small (size written back), or model differs
    PR_ERR_LEVEL = -58,              // the level is not supported, or the worker cannot start
    PR_ERR_NO_MEMORY = -59,          // out of memory
    PR_ERR_CHANNEL_DISABLED = -60,   // the channel object of the communication library is disabled
    PR_ERR_CHANNEL_OPEN = -61,       // no status channel could be selected or opened
    PR_ERR_RECORD_SMALL = -62,       // the caller's result buffer is smaller than the record
    PR_ERR_CHECK_STATUS = -63,       // cartridge check: status failed
    PR_ERR_CHECK_NO_INK = -64,       // cartridge check: no ink to check
    PR_ERR_CHECK_COMMAND = -65,      // cartridge check: command failed
    PR_ERR_CHECK_RETRIES = -66,      // cartridge check: retries exhausted
    PR_ERR_NO_INK_NAME = -68,        // no ink name for the given colour bits
    PR_ERR_REDIRECTION = -69,        // the driver's registry redirection cannot be switched on
    PR_ERR_RESOURCE_LIBRARY = -71,   // the model's resource library cannot be loaded
    PR_ERR_LIBRARY_IN_USE = -72,     // the communication library is in use elsewhere
    PR_ERR_UNEXPECTED = -99,         // any unexpected failure inside the export
};

// Results of the communication-library binder (besides the library's own).
enum ZxApiResult : int {
    ZX_ERR_BAD = -1,        // binding disabled or a bad argument
    ZX_ERR_NO_LIBRARY = -15, // no library bound (missing, or not found by full path)
    ZX_ERR_FAULT = -99,     // a fault or exception inside a library call
};
