// Ids of the address texts of the simulated model resource module.
#pragma once

#define IDS_STATUS_URL            31086 // the status part of the ink-buying address
