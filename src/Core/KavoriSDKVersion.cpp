/*
 * Defines the two version symbols; the header's extern declarations give these constants external
 * linkage.
 */
#include "Core/KavoriSDKVersion.h"

extern "C" {
const unsigned char KavoriSDKVersionString[] =
    "@(#)PROGRAM:KavoriSDK  PROJECT:KavoriSDK-1\n";
const double KavoriSDKVersionNumber = 1.0;
}
