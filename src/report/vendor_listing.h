// The vendor listing: vendor, device, revision and subsystem IDs.
#pragma once

void PrintVendorLine();
