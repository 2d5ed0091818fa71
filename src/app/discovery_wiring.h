#pragma once
// Registers the discovery screens (detail, catalogue, search, lists) for the router and hands them
// the shared services and the way into a reader.

namespace discovery { class ReaderOpener; }

void wireDiscovery(discovery::ReaderOpener *readers);
