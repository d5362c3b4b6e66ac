#pragma once

class CMelodriftDlg;

// SIGTERM (the session ends, or someone asks the program to stop) and SIGHUP close the window
// for good instead of ending the process on the spot: downloads stop and keep their parts with
// the notes that let a later run continue them, and converters end rather than write on after
// the program. A second signal ends the process at once. Nothing to do where there are no
// such signals.
void CloseOnTermination(CMelodriftDlg& window);
