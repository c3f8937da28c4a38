// Resource IDs of the yardstick dialog program.
#pragma once

#define IDD_MINIMAL 100
