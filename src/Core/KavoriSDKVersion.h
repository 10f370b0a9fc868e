#pragma once

// Version symbols for the host's build tools, with C linkage.
extern "C" {
// "@(#)PROGRAM:KavoriSDK  PROJECT:KavoriSDK-1" and a line feed, NUL-terminated.
extern const unsigned char KavoriSDKVersionString[];
extern const double KavoriSDKVersionNumber;
}
