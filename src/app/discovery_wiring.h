#pragma once
// Registers the discovery screens (detail, catalogue, search, lists, book lists, store
// homes, reviews, the right side menu) for the router and hands them the shared services
// and the way into a reader.

namespace discovery { class ReaderOpener; }

void wireDiscovery(discovery::ReaderOpener *readers);
