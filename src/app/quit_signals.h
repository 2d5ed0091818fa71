#pragma once
// SIGTERM, SIGINT and SIGHUP end the app through its normal quit, so open readers' positions
// and pending writes are saved as they are when the window closes (a session logout or
// `kill` would otherwise drop them).
//
// Call once on the main thread after the application object exists.

void quitOnTerminationSignals();
