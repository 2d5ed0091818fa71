#pragma once
// Registers the discovery screens for the router and hands them the shared services.
// The reader entry is installed by the app shell once it exists; until then the read
// buttons do nothing.
void wireDiscovery();
