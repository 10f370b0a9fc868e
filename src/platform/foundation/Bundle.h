#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/StringsFile.h"
#include "foundation/Value.h"

namespace foundation {

// A bundle: a directory of resources with its Info values and localisation tables.
//
//   <root>/Info.json            {"CFBundleName": "Sample Host", "CFBundleShortVersionString": "1.0", ...}
//   <root>/Localizable.strings  the default table; "<Name>.strings" for a named one
//   <root>/...                  any other resource, found with pathForResource()
//
// The host application's bundle is Bundle::main(); a library names its own bundle by
// path. A missing or malformed Info.json or table prints one message naming the file
// and then behaves as empty, so lookups fall back to their defaults. Any thread.
class Bundle {
public:
    explicit Bundle(std::filesystem::path root);

    // The host application's bundle. Until setMain() it is the directory of the
    // running executable.
    static std::shared_ptr<const Bundle> main();
    static void setMain(std::filesystem::path root);

    const std::filesystem::path& bundlePath() const { return root_; }

    // An entry of Info.json, or nothing.
    const Value* infoValue(const std::string& key) const;

    // The platform's lookup: the table's text for key; else `value` when it is not
    // empty; else the key itself. An empty table name means "Localizable".
    std::string localizedString(const std::string& key, const std::string& value, const std::string& table = "") const;
    // The table's text for key, or nothing when the table has no entry.
    std::optional<std::string> lookupLocalizedString(const std::string& key, const std::string& table = "") const;

    // <root>/<name>.<ext> when that file exists (ext may be empty).
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& ext) const;

private:
    const StringsTable& table(const std::string& name) const;

    std::filesystem::path root_;
    Dictionary info_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, StringsTable> tables_;
};

}  // namespace foundation
