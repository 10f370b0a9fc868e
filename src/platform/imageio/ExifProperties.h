#pragma once

#include <exiv2/exif.hpp>

#include "foundation/Value.h"

namespace imageio {

// Internal: the translation between exiv2's EXIF data and a properties dictionary,
// one table of names in one place. "{TIFF}" holds IFD0 (Exif.Image.*), "{Exif}" the
// Exif sub-IFD (Exif.Photo.*), "{GPS}" the GPS IFD with decimal degrees. Entries
// exiv2 does not know, or whose values do not fit the tag, are left out.
class ExifProperties {
public:
    // Once per process before any exiv2 call: quiets its console messages and sets up
    // the parts of it that are not thread-safe. Any thread; cheap after the first call.
    static void prepareLibrary();
    // Adds "Orientation", "{TIFF}", "{Exif}" and "{GPS}" (when present) to properties.
    static void read(const Exiv2::ExifData& exif, foundation::Dictionary& properties);
    // EXIF data that carries exactly the given properties. The orientation tag comes
    // only from the top-level "Orientation": the "{TIFF}" copy of it is not written,
    // so removing the top-level entry removes the orientation from the file.
    static Exiv2::ExifData write(const foundation::Dictionary& properties);
};

}  // namespace imageio
