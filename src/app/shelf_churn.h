#pragma once
// With QUORVEL_SHELF_CHURN=<n> set, the app, once its first frame is up, makes n changes to
// its shelf one after another (adds the book "改动 <process id> <i>" to group "0"), saving
// after each, in place and on the background pool by turns, and prints "saved <i>" once an
// in-place save of change i is written. The shelf's kill test drives the real app with it.

void churnShelfIfAsked();
