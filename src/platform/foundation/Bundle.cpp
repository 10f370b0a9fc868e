/*
 * Serves a directory's Info values, localised texts and resource paths. Info.json is read once in
 * the constructor, while each strings table is loaded at its first lookup and then kept for the
 * bundle's life. The main bundle is a shared pointer under its own mutex, so callers holding the
 * old one keep it alive after setMain() replaces it.
 */
#include "foundation/Bundle.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace foundation {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path executableDirectory() {
    // The error_code overloads report failure through ec, so a system without this link falls back
    // to the working directory.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    // A working directory that is gone leaves the relative path "." rather than an exception.
    auto current = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : current;
}

std::mutex gMainMutex;
std::shared_ptr<const Bundle> gMain;

}  // namespace

Bundle::Bundle(std::filesystem::path root) : root_(std::move(root)) {
    const auto infoPath = root_ / "Info.json";
    if (auto text = readFile(infoPath)) {
        std::string error;
        auto parsed = Value::parseJSON(*text, &error);
        if (parsed && parsed->dictionary()) {
            info_ = *parsed->dictionary();
        } else {
            std::fprintf(stderr, "Bundle: %s is not a JSON object (%s); using no Info values\n",
                         infoPath.c_str(), error.empty() ? "not an object" : error.c_str());
        }
    }
}

std::shared_ptr<const Bundle> Bundle::main() {
    std::lock_guard lock(gMainMutex);
    // Built under the lock, so that threads asking at the same time share one default bundle.
    if (!gMain) gMain = std::make_shared<const Bundle>(executableDirectory());
    return gMain;
}

void Bundle::setMain(std::filesystem::path root) {
    // Built before the lock is taken, so reading Info.json does not hold up callers of main().
    auto bundle = std::make_shared<const Bundle>(std::move(root));
    std::lock_guard lock(gMainMutex);
    gMain = std::move(bundle);
}

const Value* Bundle::infoValue(const std::string& key) const {
    // Needs no lock: info_ is not changed after construction.
    return find(info_, key);
}

// The returned reference stays valid after later insertions, because map nodes do not move and no
// entry is erased.
const StringsTable& Bundle::table(const std::string& name) const {
    // Called with mutex_ held.
    auto it = tables_.find(name);
    if (it != tables_.end()) return it->second;
    StringsTable table;
    const auto path = root_ / (name + ".strings");
    if (auto text = readFile(path)) {
        auto parsed = parseStringsFile(*text);
        if (parsed.hasValue()) {
            table = std::move(parsed).value();
        } else {
            std::fprintf(stderr, "Bundle: %s is malformed (%s); its texts fall back to their defaults\n",
                         path.c_str(), parsed.error().c_str());
        }
    }
    // A missing or malformed table is stored too, as an empty one. Its message is therefore not
    // repeated at each lookup, and a file added later is not noticed by this bundle.
    return tables_.emplace(name, std::move(table)).first->second;
}

std::optional<std::string> Bundle::lookupLocalizedString(const std::string& key, const std::string& tableName) const {
    std::lock_guard lock(mutex_);
    const StringsTable& t = table(tableName.empty() ? "Localizable" : tableName);
    if (auto it = t.find(key); it != t.end()) return it->second;
    return std::nullopt;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& tableName) const {
    // An entry whose text is empty still counts as found and is returned as it is; the fallbacks
    // are for absent keys.
    if (auto found = lookupLocalizedString(key, tableName)) return *found;
    return value.empty() ? key : value;
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& ext) const {
    // Resource names, not paths: the whole file name (an extension can carry a slash
    // too) must name one entry of the bundle's folder, so nothing outside it is reachable.
    if (name.empty()) return std::nullopt;
    const std::string fileName = ext.empty() ? name : name + "." + ext;
    // The explicit length 2 keeps the NUL in the searched set; a plain literal would end before
    // it. A NUL in the name would cut the path short when it reaches the system.
    if (fileName == "." || fileName == ".." || fileName.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    auto path = root_ / fileName;
    std::error_code ec;
    // With ec, a file that cannot be examined gives false instead of an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

}  // namespace foundation
