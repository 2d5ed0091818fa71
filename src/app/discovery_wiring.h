#pragma once
// Registers the discovery screens (detail, catalogue, search, lists, book lists, store
// homes, reviews, the right side menu) for the router and hands them the shared services
// (readers open through the app host, installed by the AppDelegate).

void wireDiscovery();
